// Boards for the tests: booted from ROM images held in memory, or from the
// synthetic set (tests/board/synthetic_set/synthetic_set.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "tests/board/synthetic_set/synthetic_set.h"

// An assembled board test program (tests/board/sh), NAME.bin in the test
// data folder; empty when the SH cross tools were missing at build time.
std::vector<uint8_t> board_test_program(const std::string& name);
// The synthetic set's program.
const std::vector<uint8_t>& synthetic_program();
// The synthetic set as tormek.zip in the test data folder, where the build
// makes it; "" without the program (no SH cross tools at build time).
const std::string& synthetic_set_zip();

// Program bytes with a distinct value at every offset (and a stack long at 4).
std::vector<uint8_t> pattern_program();

// The fixed date every test board boots with.
void set_test_date(board_state& board);

// A board booted from the program bytes (padded to 4 MB), the synthetic
// sound ROM and an erased NAND image, without a zip.
std::unique_ptr<board_state> make_test_board(const std::vector<uint8_t>& program, bool recompiler);

// The synthetic set loaded from tormek.zip and booted with the test date;
// null (with a test failure) when it does not load.
std::unique_ptr<board_state> load_synthetic_board(bool recompiler);

// A hash of everything the synthetic program changes in a frame: the
// register record, the RAM it uses, the cache RAM's first page, the picture
// and the frame's samples.
uint64_t board_frame_hash(const board_state& board);
uint64_t fnv_hash(uint64_t h, const void* data, size_t n);
inline constexpr uint64_t FNV_BASIS = 0xCBF29CE484222325ull;

// Bus words of an image in bus order.
std::vector<uint64_t> bus_words(const std::vector<uint8_t>& bytes);
