// The NVRAM blob: what the game keeps from one run to the next.
//   "QEMN", the clock's 512 EEPROM bytes (256 words little-endian), then the
//   NAND change list: n (u32) and n x {block (u32), the block's 135,168
//   bytes}, in ascending block order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct board_state;

inline constexpr size_t NVRAM_EEPROM_OFFSET = 4;
inline constexpr size_t NVRAM_LIST_OFFSET = 516;  // the shortest blob a load takes
inline constexpr size_t NVRAM_EMPTY_BLOB = 520;   // magic, EEPROM, n = 0

// The blob of the board as it runs now.
void nvram_build(const board_state& board, std::vector<uint8_t>& out);
// Whether the block begins with the blob's magic.
bool nvram_blob_marked(const uint8_t* data, size_t length);
// Whether a block can be loaded: at least the magic and the EEPROM image.
bool nvram_blob_accepted(const uint8_t* data, size_t length);
// Cuts a blob to its EEPROM image and an empty change list.
void nvram_drop_nand_changes(std::vector<uint8_t>& blob);
