// Builds the C text of small units from hand-made instruction records, and
// checks that pieces of text appear in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recompiler/recomp_decode.h"
#include "recompiler/recomp_unit_writer.h"

inline recomp_insn make_record(uint32_t addr, uint16_t opcode, uint16_t slot_opcode = 0)
{
    const recomp_branch_info b = recomp_classify_branch(opcode);
    recomp_insn r;
    r.addr = addr;
    r.opcode = opcode;
    r.slot_opcode = recomp_kind_has_slot(b.kind) ? slot_opcode : 0;
    r.kind = b.kind;
    r.conditional = b.conditional;
    r.call = b.call;
    r.disp = b.disp;
    return r;
}

// A layout with the board's sizes and recognisable fake host addresses.
inline recomp_unit_layout fake_layout()
{
    recomp_unit_layout layout;
    layout.rom_words = reinterpret_cast<const uint64_t*>(uintptr_t{0x7F0000001000});
    layout.rom_size = 0x400000;
    layout.ram_words = reinterpret_cast<uint64_t*>(uintptr_t{0x7F0000002000});
    layout.ram_base = 0x0C000000;
    layout.ram_size = 0x1000000;
    layout.watched_addr = 0x0C00142C;
    layout.codemap = reinterpret_cast<const uint8_t*>(uintptr_t{0x7F0000003000});
    return layout;
}

inline std::string unit_text(const std::vector<recomp_insn>& records)
{
    const recomp_unit_layout layout = fake_layout();
    std::string text;
    recomp_unit_writer(layout, records, text).write_unit();
    return text;
}

// Every piece occurs in the text, each after the end of the previous one.
inline ::testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& pieces)
{
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = text.find(piece, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing after offset " << at << ": \"" << piece << "\"";
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}
