// The interpreter's decode: the handler that runs for each of the 65,536
// opcodes, a table computed at compile time from sh3_decode_map.h.
#pragma once

#include <array>
#include <cstdint>

#include "sh3/sh3_handler_names.h"

// Handler index (sh3_handler) per opcode.
extern const std::array<uint8_t, 65536> sh3_decode_table;

inline sh3_handler sh3_decode(uint16_t opcode) { return static_cast<sh3_handler>(sh3_decode_table[opcode]); }
