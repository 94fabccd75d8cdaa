// Looking for a ROM archive by name in the places users put them.
#pragma once

// Keeps path (2048 bytes, in and out) when it names an existing file or
// folder, else looks for the archive name in the usual places: beside the
// program, in the data folder and its "roms", in ~/Downloads and ~/roms,
// beside the AppImage, then in the working folder. The first file found
// is written as an absolute path and logged; nothing found leaves the path.
void rom_search(const char* name, char* path);
