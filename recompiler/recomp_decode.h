// The recompiler's decode table: for every 16-bit SH-3 opcode the handler
// that stands for it (the one the interpreter runs: its position in the
// shared handler-name list, which is also the row of the template table) and
// the raw operand values that fill the handler's template; and the
// control-flow class of an opcode.
#pragma once

#include <array>
#include <cstdint>

#include "sh3/sh3_handler_names.h"

struct recomp_decode_entry {
    int16_t handler = -1;             // index into the handler list; negative = no handler
    uint8_t count = 0;                // number of operands (the template row's parameter count)
    uint32_t operand[3] = {0, 0, 0};  // raw fields, in the row's parameter order
};

inline constexpr int RECOMP_OPCODE_COUNT = 65536;

// Computed at compile time: nothing is built when a recompiler starts, and
// only the pages of the opcodes met are ever read in.
extern const std::array<recomp_decode_entry, RECOMP_OPCODE_COUNT> recomp_decode_table;

// Control-flow classes.
inline constexpr uint32_t RECOMP_KIND_PLAIN = 0;        // goes on with the next instruction
inline constexpr uint32_t RECOMP_KIND_COND = 1;         // BT/BF: no delay slot
inline constexpr uint32_t RECOMP_KIND_DELAYED = 2;      // BRA/BSR/BT/S/BF/S: slot, target from the opcode
inline constexpr uint32_t RECOMP_KIND_DELAYED_REG = 3;  // BRAF/BSRF/JMP/JSR/RTS: slot, target at run time
inline constexpr uint32_t RECOMP_KIND_END = 4;          // RTE/TRAPA/SLEEP or no handler: the path ends

struct recomp_branch_info {
    uint32_t kind = RECOMP_KIND_PLAIN;
    uint8_t conditional = 0;  // BT/S, BF/S
    uint8_t call = 0;         // BSR, BSRF, JSR
    int32_t disp = 0;         // in instructions, sign-extended, not yet scaled
};

recomp_branch_info recomp_classify_branch(uint16_t opcode);

// Kinds 2 and 3 carry a delay slot.
inline bool recomp_kind_has_slot(uint32_t kind)
{
    return kind == RECOMP_KIND_DELAYED || kind == RECOMP_KIND_DELAYED_REG;
}
