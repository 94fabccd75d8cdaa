// The opcode-to-handler map of the SH-3/SH-4 instruction set, as constant
// expressions, so that the interpreter's decode table and the recompiler's
// are both computed from it at compile time. Undefined encodings either alias
// to a defined handler (groups 0 and 4 decode partly by the low six bits) or
// run one of the handlers without behaviour: ILLEGAL, TODO (cache-block
// operations) or dbreak (floating-point group).
#pragma once

#include <cstdint>

#include "sh3/sh3_handler_names.h"

namespace sh3_decode_map {

using H = sh3_handler;

// 0000 nnnn xxxx xxxx: the listed low bytes first, then the low six bits.
constexpr H decode_group0(uint32_t op)
{
    // Bits 8-11 hold a register number in this group, so they take no part in the choice.
    const uint32_t low = op & 0xFF;
    // clang-format off
    switch (low) {
    // These full-byte matches must come before the six-bit switch, which would fold some of them
    // onto other instructions: 0x42 & 0x3F is 0x02, so STCSPC would decode as STCSR.
    case 0x32: return H::STCSSR;
    case 0x42: return H::STCSPC;
    case 0x3A: case 0xBA: return H::STCSGR;
    case 0x7A: case 0xFA: return H::STCDBR;
    case 0x5A: case 0xDA: return H::STSFPUL;
    case 0x6A: case 0xEA: return H::STSFPSCR;
    case 0x48: case 0xC8: return H::CLRS;
    case 0x58: case 0xD8: return H::SETS;
    // Bit 7 set with low nibble 2 selects a banked register, whose number sits in bits 4-6. Left
    // to the six-bit switch, 0x92 would become 0x12 and run STCGBR.
    case 0x82: case 0x92: case 0xA2: case 0xB2:
    case 0xC2: case 0xD2: case 0xE2: case 0xF2: return H::STCRBANK;
    case 0x83: return H::PREFM;
    case 0xC3: return H::MOVCAL;
    case 0x38: case 0xB8: return H::LDTLB;
    case 0x93: case 0xA3: case 0xB3: return H::TODO;  // cache-block operations
    // Each of these would otherwise alias to a defined handler below; 0x43, for example, would
    // become 0x03 and run BSRF. Removing a value from the list therefore changes what it runs.
    case 0x43: case 0x4A: case 0x52: case 0x62: case 0x63:
    case 0x68: case 0xCA: case 0xE3: case 0xE8: return H::ILLEGAL;
    default: break;
    }
    // Dropping bits 6 and 7 makes the remaining low bytes alias: 0x49 becomes 0x09 and runs NOP
    // like 0x09 itself.
    switch (low & 0x3F) {
    case 0x02: return H::STCSR;
    case 0x12: return H::STCGBR;
    case 0x22: return H::STCVBR;
    case 0x03: return H::BSRF;
    case 0x23: return H::BRAF;
    // Bits 4-7 are a register number in this form. The mask removes two of those bits and the four
    // cases cover the other two, so all sixteen registers match: 0xF4 becomes 0x34.
    case 0x04: case 0x14: case 0x24: case 0x34: return H::MOVBS0;
    case 0x05: case 0x15: case 0x25: case 0x35: return H::MOVWS0;
    case 0x06: case 0x16: case 0x26: case 0x36: return H::MOVLS0;
    case 0x07: case 0x17: case 0x27: case 0x37: return H::MULL;
    case 0x08: return H::CLRT;
    case 0x18: return H::SETT;
    case 0x28: return H::CLRMAC;
    case 0x09: return H::NOP;
    case 0x19: return H::DIV0U;
    case 0x29: return H::MOVT;
    case 0x0A: return H::STSMACH;
    case 0x1A: return H::STSMACL;
    case 0x2A: return H::STSPR;
    case 0x0B: return H::RTS;
    case 0x1B: return H::SLEEP;
    case 0x2B: return H::RTE;
    case 0x0C: case 0x1C: case 0x2C: case 0x3C: return H::MOVBL0;
    case 0x0D: case 0x1D: case 0x2D: case 0x3D: return H::MOVWL0;
    case 0x0E: case 0x1E: case 0x2E: case 0x3E: return H::MOVLL0;
    case 0x0F: case 0x1F: case 0x2F: case 0x3F: return H::MAC_L;
    // Also reached by bytes whose low six bits are not listed, such as 0x00 and 0x72 (0x32 after
    // the mask).
    default: return H::ILLEGAL;
    }
    // clang-format on
}

// 0100 nnnn xxxx xxxx: SHAD/SHLD by the low nibble, the listed low bytes,
// then the low six bits.
constexpr H decode_group4(uint32_t op)
{
    const uint32_t low = op & 0xFF;
    // In SHAD and SHLD bits 4-7 are a register number, so the low nibble alone decides. Neither
    // switch below lists a byte ending in C or D, and without these tests they would all end as
    // ILLEGAL.
    if ((low & 0xF) == 0xC)
        return H::SHAD;
    if ((low & 0xF) == 0xD)
        return H::SHLD;
    // From 0x80 up, these three nibbles address a banked register through bits 4-6. The test has
    // to precede the six-bit switch, where 0x93 would become 0x13 and run STCMGBR instead of
    // STCMRBANK.
    if (low >= 0x80) {
        switch (low & 0xF) {
        case 0x3: return H::STCMRBANK;
        case 0x7: return H::LDCMRBANK;
        case 0xE: return H::LDCRBANK;
        default: break;
        }
    }
    // clang-format off
    switch (low) {
    // Whole-byte matches again come first: 0x43 would otherwise be reduced to 0x03 and decode as
    // STCMSR instead of STCMSPC.
    case 0x32: return H::STCMSGR;
    case 0x33: return H::STCMSSR;
    case 0x43: return H::STCMSPC;
    case 0xF2: return H::STCMDBR;
    case 0x52: return H::STSMFPUL;
    case 0x62: return H::STSMFPSCR;
    case 0x37: return H::LDCMSSR;
    case 0x47: return H::LDCMSPC;
    case 0xF6: return H::LDCMDBR;
    case 0x56: return H::LDSMFPUL;
    case 0x66: return H::LDSMFPSCR;
    case 0x3E: return H::LDCSSR;
    case 0x4E: return H::LDCSPC;
    case 0xFA: return H::LDCDBR;
    case 0x5A: return H::LDSFPUL;
    case 0x6A: return H::LDSFPSCR;
    // All of these share their low six bits with a defined handler below, so only this list keeps
    // them ILLEGAL; 0x82, for instance, would run STSMMACH.
    case 0x42: case 0x46: case 0x4A: case 0x53: case 0x57: case 0x5E: case 0x63:
    case 0x67: case 0x6E: case 0x82: case 0x86: case 0x8A: case 0x92: case 0x96:
    case 0x9A: case 0xA2: case 0xA6: case 0xAA: case 0xC2: case 0xC6: case 0xCA:
    case 0xD2: case 0xD6: case 0xDA: case 0xE2: case 0xE6: case 0xEA: return H::ILLEGAL;
    default: break;
    }
    // Bytes that got this far ignore bits 6 and 7, so 0x40, 0x80 and 0xC0 all run SHLL like 0x00.
    switch (low & 0x3F) {
    case 0x00: return H::SHLL;
    case 0x20: return H::SHAL;
    case 0x01: return H::SHLR;
    case 0x21: return H::SHAR;
    case 0x02: return H::STSMMACH;
    case 0x12: return H::STSMMACL;
    case 0x22: return H::STSMPR;
    case 0x03: return H::STCMSR;
    case 0x13: return H::STCMGBR;
    case 0x23: return H::STCMVBR;
    case 0x04: return H::ROTL;
    case 0x05: return H::ROTR;
    case 0x24: return H::ROTCL;
    case 0x25: return H::ROTCR;
    case 0x06: return H::LDSMMACH;
    case 0x16: return H::LDSMMACL;
    case 0x26: return H::LDSMPR;
    case 0x07: return H::LDCMSR;
    case 0x17: return H::LDCMGBR;
    case 0x27: return H::LDCMVBR;
    case 0x08: return H::SHLL2;
    case 0x18: return H::SHLL8;
    case 0x28: return H::SHLL16;
    case 0x09: return H::SHLR2;
    case 0x19: return H::SHLR8;
    case 0x29: return H::SHLR16;
    case 0x0A: return H::LDSMACH;
    case 0x1A: return H::LDSMACL;
    case 0x2A: return H::LDSPR;
    case 0x0B: return H::JSR;
    case 0x1B: return H::TAS;
    case 0x2B: return H::JMP;
    case 0x0E: return H::LDCSR;
    case 0x1E: return H::LDCGBR;
    case 0x2E: return H::LDCVBR;
    case 0x0F: case 0x1F: case 0x2F: case 0x3F: return H::MAC_W;
    case 0x10: return H::DT;
    case 0x11: return H::CMPPZ;
    case 0x15: return H::CMPPL;
    default: return H::ILLEGAL;
    }
    // clang-format on
}

// 1111 xxxx xxxx 1101: by bits 4-7, and for 1111 by bits 8-11.
constexpr H decode_fpu_misc(uint32_t op)
{
    // Only reached for opcodes whose low nibble is 0xD. 0xF12D has 2 in bits 4-7 and gives FLOAT.
    switch ((op >> 4) & 0xF) {
    case 0x0: return H::FSTS;
    case 0x1: return H::FLDS;
    case 0x2: return H::FLOAT;
    case 0x3: return H::FTRC;
    case 0x4: return H::FNEG;
    case 0x5: return H::FABS;
    case 0x6: return H::FSQRT;
    case 0x7: return H::FSRRA;
    case 0x8: return H::FLDI0;
    case 0x9: return H::FLDI1;
    case 0xA: return H::FCNVSD;
    case 0xB: return H::FCNVDS;
    case 0xE: return H::FIPR;
    case 0xF:
        // The tests go from the loosest pattern to the tightest, since the free upper bits are
        // operands. Any even value in bits 8-11 is FSSCA; 1, 5, 9 and 13 are FTRV, as in 0xF5FD; 3
        // is FSCHG and 11 is FRCHG.
        if ((op & 0x100) == 0)
            return H::FSSCA;
        if ((op & 0x300) == 0x100)
            return H::FTRV;
        if ((op & 0xF00) == 0x300)
            return H::FSCHG;
        if ((op & 0xF00) == 0xB00)
            return H::FRCHG;
        // Left over are the values 7 and 15 in bits 8-11, that is 0xF7FD and 0xFFFD.
        return H::dbreak;
    default: return H::dbreak;
    }
}

// Groups decoded by one four-bit field.
constexpr H group2[16] = {H::MOVBS, H::MOVWS, H::MOVLS, H::ILLEGAL, H::MOVBM,  H::MOVWM, H::MOVLM, H::DIV0S,
                          H::TST,   H::AND,   H::XOR,   H::OR,      H::CMPSTR, H::XTRCT, H::MULU,  H::MULS};
// Indexed by the low nibble, as bits 4-11 hold two register numbers: 0x312C picks entry 12, ADD.
// Undefined slots must stay in the array to keep the later entries in position.
constexpr H group3[16] = {H::CMPEQ, H::ILLEGAL, H::CMPHS, H::CMPGE, H::DIV1, H::DMULU, H::CMPHI, H::CMPGT,
                          H::SUB,   H::ILLEGAL, H::SUBC,  H::SUBV,  H::ADD,  H::DMULS, H::ADDC,  H::ADDV};
constexpr H group6[16] = {H::MOVBL, H::MOVWL, H::MOVLL, H::MOV, H::MOVBP, H::MOVWP, H::MOVLP, H::NOT,
                          H::SWAPB, H::SWAPW, H::NEGC,  H::NEG, H::EXTUB, H::EXTUW, H::EXTSB, H::EXTSW};
// Indexed by bits 8-11, because the low byte carries operand bits here: 0x8B10 picks entry 11, BF.
constexpr H group8[16] = {H::MOVBS4, H::MOVWS4, H::ILLEGAL, H::ILLEGAL, H::MOVBL4,  H::MOVWL4, H::ILLEGAL, H::ILLEGAL,
                          H::CMPIM,  H::BT,     H::ILLEGAL, H::BF,      H::ILLEGAL, H::BTS,    H::ILLEGAL, H::BFS};
// Also indexed by bits 8-11, with the low byte as operand; 0xC320 picks entry 3, TRAPA.
constexpr H group12[16] = {H::MOVBSG, H::MOVWSG, H::MOVLSG, H::TRAPA, H::MOVBLG, H::MOVWLG, H::MOVLLG, H::MOVA,
                           H::TSTI,   H::ANDI,   H::XORI,   H::ORI,   H::TSTM,   H::ANDM,   H::XORM,   H::ORM};
// Entry 13 only holds the place, since decode_handler sends low nibble 0xD to decode_fpu_misc
// before indexing; FMAC has to stay at 14.
constexpr H group15[16] = {H::FADD,     H::FSUB,     H::FMUL,     H::FDIV,      H::FCMP_EQ,  H::FCMP_GT,
                           H::FMOVS0FR, H::FMOVFRS0, H::FMOVMRFR, H::FMOVMRIFR, H::FMOVFRMR, H::FMOVFRMDR,
                           H::FMOVFR,   H::dbreak,   H::FMAC,     H::dbreak};

// Expects an opcode of at most 16 bits: a larger value would shift to more than 15 and fall into
// the floating-point default. sh3_handler_of ensures this with its uint16_t parameter. Each path
// returns a handler, so the table built from it has no gaps.
constexpr H decode_handler(uint32_t op)
{
    switch (op >> 12) {
    case 0x0: return decode_group0(op);
    case 0x1: return H::MOVLS4;
    case 0x2: return group2[op & 0xF];
    case 0x3: return group3[op & 0xF];
    case 0x4: return decode_group4(op);
    case 0x5: return H::MOVLL4;
    case 0x6: return group6[op & 0xF];
    case 0x7: return H::ADDI;
    case 0x8: return group8[(op >> 8) & 0xF];
    case 0x9: return H::MOVWI;
    case 0xA: return H::BRA;
    case 0xB: return H::BSR;
    case 0xC: return group12[(op >> 8) & 0xF];
    case 0xD: return H::MOVLI;
    case 0xE: return H::MOVI;
    // The top nibble can only be 0xF here. Low nibble 0xD means one-operand and special forms, and
    // the rest index group15: 0xF120 gives FADD.
    default: return (op & 0xF) == 0xD ? decode_fpu_misc(op) : group15[op & 0xF];
    }
}

}  // namespace sh3_decode_map

// The handler that runs for an opcode.
constexpr sh3_handler sh3_handler_of(uint16_t opcode) { return sh3_decode_map::decode_handler(opcode); }
