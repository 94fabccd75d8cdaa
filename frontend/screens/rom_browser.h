// The ROM browser's listing and the search for ROM archives.
#pragma once

#include <cstddef>

#include "frontend/base/game_adapter.h"
#include "platform/platform_files.h"

// Keeps path (2048 bytes, in and out) when it names an existing file or
// folder, else looks for the archive name in the usual places: beside the
// program, in the data folder and its "roms", in ~/Downloads and ~/roms,
// beside the AppImage, then in the working folder. The first file found
// is written as an absolute path and logged; nothing found leaves the path.
void rom_search(const char* name, char* path);
// Frees the browser's listing and clears its drives flag.
void rom_browser_free();

inline constexpr size_t ROM_BROWSER_LABEL_SIZE = 560;
// How the browser lists an entry of the current listing for the target
// adapter: false when it is not offered (a file of another kind while only
// the game's files are shown, or a name settings.ini could not keep), else
// its label (a folder's ends with "/") and its value ("folder", "expected
// name", "zip" or none).
bool rom_browser_entry_row(const dir_entry& entry, const game_adapter& target, char* label, const char** value);
