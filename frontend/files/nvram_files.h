// NVRAM files: the board's non-volatile memory (an opaque block from the
// adapter's nvram_save) kept in nvram/"<id>-<fingerprint>.nv" across runs,
// written while the game runs and whenever it is left, and restored when
// the ROM set is loaded. Main thread only.
#pragma once

// Writes the loaded game's NVRAM file when none exists, when the NVRAM
// changed since it was last saved, or when the last write failed.
void nvram_file_save();
// Restores the NVRAM file of a freshly loaded game, when one exists; a file
// the board refuses is logged and moved aside before it would be replaced. A
// file that could not be read or taken for a passing cause (descriptors,
// memory, an I/O error) is told and left as it is: no NVRAM file is written
// until the next load.
void nvram_file_restore();
