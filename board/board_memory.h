// The board's address map behind the CPU's bus callbacks (ROM, main RAM with
// the idle skip and the code-write test, cache RAM, the CPU's on-chip areas,
// NAND flash, YMZ770, clock pins, blitter registers) and its I/O ports.
// Every handler reaches the board through board_current.
#pragma once

#include <cstdint>

#include "sh3/sh3_core.h"

struct board_state;

uint8_t board_read8(void* user, uint32_t address);
uint16_t board_read16(void* user, uint32_t address);
uint32_t board_read32(void* user, uint32_t address);
uint64_t board_read64(void* user, uint32_t address);
void board_write8(void* user, uint32_t address, uint8_t value);
void board_write16(void* user, uint32_t address, uint16_t value);
void board_write32(void* user, uint32_t address, uint32_t value);
void board_write64(void* user, uint32_t address, uint64_t value);

// Accesses outside ROM, RAM and cache RAM, widened to their bus word: w is
// the word's address, the mask has ones over the byte lanes taking part
// (lane i = bus byte w + i = bits 63 - 8i down to 56 - 8i).
uint64_t board_read_slow(board_state* board, uint32_t w, uint64_t mask);
void board_write_slow(board_state* board, uint32_t w, uint64_t value, uint64_t mask);
// One byte on the NAND flash's data (0), command (1) or address (2) lane.
void board_nand_write(board_state* board, uint32_t lane, uint8_t byte);

// The port data registers (port address 0x80 + 8n) and the external DMA
// request port.
uint8_t board_port_read8(void* user, uint32_t port);
uint16_t board_port_read16(void* user, uint32_t port);
uint32_t board_port_read32(void* user, uint32_t port);
uint64_t board_port_read64(void* user, uint32_t port);
void board_port_write8(void* user, uint32_t port, uint8_t value);
void board_port_write16(void* user, uint32_t port, uint16_t value);
void board_port_write32(void* user, uint32_t port, uint32_t value);
void board_port_write64(void* user, uint32_t port, uint64_t value);

inline constexpr sh3_callback_table board_bus_table = {nullptr,       board_read8,   board_read16,
                                                       board_read32,  board_read64,  board_write8,
                                                       board_write16, board_write32, board_write64};
inline constexpr sh3_port_table board_port_table = {
    nullptr,           board_port_read8,   board_port_read16,  board_port_read32, board_port_read64,
    board_port_write8, board_port_write16, board_port_write32, board_port_write64};
