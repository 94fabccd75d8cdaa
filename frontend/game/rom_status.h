// The editions' ROM status shown by Select Version and ROM Configuration.
#pragma once

#include <cstddef>
#include <cstdint>

enum rom_status : int32_t {
    rom_status_ready = 1,
    rom_status_not_set = 2,
    rom_status_not_usable = 3,
    rom_status_not_playable = 4,
};

// The status texts, and the message buffer check_rom fills for them.
inline constexpr size_t ROM_STATUS_TEXT_SIZE = 300;

// Refreshes edition_status and edition_status_text of every edition of the
// hosted set (after copying rom_path into the current edition's entry).
// check_rom is never asked about the current edition while its ROM is
// loaded. Only called while a set is hosted.
void rom_status_update();
