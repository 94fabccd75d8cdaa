// Stand-ins until the ROM browser and search exist: a configured path is kept
// as it is and nothing is searched.
#include "frontend/rom_browser.h"

void rom_search(const char*, char*) {}
void rom_browser_free() {}
