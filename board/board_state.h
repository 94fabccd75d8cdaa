// The emulated board's life: construct, load the ROM set, set up scheduler,
// timers and devices, boot, destroy (the record's destructor), and the
// callbacks its CPU and blitter are given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_record.h"

// The back end every recompiler the board makes uses: the native one,
// replaced by tests.
extern const recomp_backend* board_recompiler_backend;

void board_construct(board_state* board);
void board_destroy(board_state* board);
bool board_load_roms(board_state* board, int32_t edition, const char* path, std::string& message);
void board_setup(board_state* board, const uint8_t* eeprom, uint64_t eeprom_len);
// Either image may be null. A NAND change list is a u32 entry count, then
// entries of a u32 block index and the block's bytes.
void board_boot(board_state* board, const uint8_t* eeprom, uint64_t eeprom_len, const uint8_t* nand_list,
                uint64_t nand_len);

// The NAND change list of the blocks changed since the ROM set was loaded:
// their count, then each block's index and bytes, in block order.
void board_nand_changes(const board_state& board, std::vector<uint8_t>& out);

// The execute_state's callbacks and the blitter's DIP read.
void board_cpu_run(void* user);
void board_cpu_set_input_line(void* user, int32_t line, int32_t state);
void board_cpu_reset(void* user);
uint8_t board_dip_read(void* user);
