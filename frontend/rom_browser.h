// The ROM browser's listing and the search for ROM archives.
#pragma once

// Keeps path (2048 bytes, in and out) when it names an existing file or
// folder, else looks for the archive name in the usual places.
void rom_search(const char* name, char* path);
// Frees the browser's listing and clears its drives flag.
void rom_browser_free();
