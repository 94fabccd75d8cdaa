// The synthetic set: our own SH program (tests/board/sh), a blank NAND image
// and a sound ROM of seeded phrases, packed as a zip archive under the Ver
// 1.5 set's file names and sizes. The build makes it as tests/board/tormek.zip
// in the build folder, with or without the tests, so that the program can be
// tried without the game.
#pragma once

#include <cstdint>
#include <vector>

// 8 MB: phrase 0 is a run of seeded mono frames.
const std::vector<uint8_t>& synthetic_sound_rom();

// The set's archive around the program (padded to the program ROM's 4 MB).
std::vector<uint8_t> synthetic_set_archive(const std::vector<uint8_t>& program);
