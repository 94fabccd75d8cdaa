// Boards for the tests: booted from ROM images held in memory, or from the
// synthetic set (our own SH program, a blank NAND image and a sound ROM of
// seeded phrases) packed as tormek.zip under the built-in names and sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board_state.h"

// The assembled synthetic program; empty when the SH cross tools were
// missing at build time.
const std::vector<uint8_t>& synthetic_program();
// 8 MB: phrase 0 is a run of seeded mono frames.
const std::vector<uint8_t>& synthetic_sound_rom();
// The synthetic set as tormek.zip in the test data folder, built on first
// use; "" without the program.
const std::string& synthetic_set_zip();

// Program bytes with a distinct value at every offset (and a stack long at 4).
std::vector<uint8_t> pattern_program();

// The fixed date every test board boots with.
void set_test_date(board_state& board);

// A board booted from the program bytes (padded to 4 MB), the synthetic
// sound ROM and an erased NAND image, without a zip.
std::unique_ptr<board_state> make_test_board(const std::vector<uint8_t>& program, bool recompiler);

// Bus words of an image in bus order.
std::vector<uint64_t> bus_words(const std::vector<uint8_t>& bytes);
