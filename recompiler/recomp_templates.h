// The opcode template table: one row per instruction handler, in the order
// of the handler list (checked at compile time), holding the C text that
// generated code runs for the instruction, or marking it as one that native
// code hands to the interpreter's single-instruction step.
#pragma once

#include <cstdint>

#include "sh3/sh3_handler_names.h"

// A template's text is C written against the unit's prelude: the S_ record
// through S, the memory macros RB/RW/RL/WB/WW/WL, and "@name@" placeholders
// that the generator fills with the instruction's operands ("0x%X").
struct recomp_template {
    sh3_handler handler;         // the row's own handler: row h is handler h
    uint32_t no_template;        // 1: no C text; the block calls rc_exec
    uint32_t param_count;        // 0 to 3
    const char* param_names[3];  // "m", "n", "i", "d" or "opcode"; null beyond param_count
    const char* text;            // null exactly when no_template is 1
};

extern const recomp_template recomp_template_table[SH3_HANDLER_COUNT];
