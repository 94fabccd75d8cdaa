// The ROM browser's listing, and what becomes of a ROM file picked in it or
// dropped onto the window.
#pragma once

#include <cstddef>

#include "frontend/base/game_adapter.h"
#include "platform/dir_listing.h"

// A ROM path picked in the browser or dropped onto the window.
void rom_open_file(const char* path);
// Frees the browser's listing and clears its drives flag.
void rom_browser_free();

inline constexpr size_t ROM_BROWSER_LABEL_SIZE = 560;
// How the browser lists an entry of the current listing for the target
// adapter: false when it is not offered (a file of another kind while only
// the game's files are shown, or a name settings.ini could not keep), else
// its label (a folder's ends with "/") and its value ("folder", "expected
// name", "zip" or none).
bool rom_browser_entry_row(const dir_entry& entry, const game_adapter& target, char* label, const char** value);
