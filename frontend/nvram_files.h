// NVRAM files: the game's non-volatile memory kept across runs.
#pragma once

// Writes the running game's NVRAM file when needed.
void nvram_file_save();
// Restores the NVRAM file of a freshly loaded game, when one exists.
void nvram_file_restore();
