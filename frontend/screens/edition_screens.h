// The row texts of Select Version and ROM Configuration for edition e of
// the hosted set, from the statuses of the last rom_status_update.
#pragma once

#include <cstddef>
#include <cstdint>

// "selected", "selected - no ROM", "ready", "ROM not set", "ROM not usable"
// or "not playable".
const char* select_version_value(int32_t e);
// The subtitle, ":  " and the ROM path (ready) or the status text; the
// subtitle alone when the edition is not playable.
inline constexpr size_t SELECT_VERSION_DESCRIPTION_SIZE = 2208;
void select_version_description(int32_t e, char* out);
// The ROM file's base name or "not set", with "  (not usable)"; or "not
// playable".
inline constexpr size_t ROM_CONFIG_VALUE_SIZE = 200;
void rom_config_value(int32_t e, char* out);
