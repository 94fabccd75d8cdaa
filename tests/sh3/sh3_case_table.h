// Table-driven single-instruction cases: registers before, the registers
// and flags expected after (every other S_ word must stay as it was, pc
// moving to the next instruction unless named), the exact data accesses
// and the cycles taken.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/sh3/sh3_test_cpu.h"

struct memory_init {
    uint32_t address;
    int width;
    uint32_t value;
};

struct insn_case {
    const char* name;
    uint16_t opcode;
    std::vector<reg_value> before;
    std::vector<reg_value> after;
    int32_t cycles = 1;
    std::vector<sh3_bus_access> accesses = {};
    std::vector<memory_init> memory = {};
};

inline void run_case(const insn_case& c)
{
    SCOPED_TRACE(c.name);
    sh3_test_cpu t;
    for (const memory_init& m : c.memory)
        t.poke(m.address, m.width, m.value);
    for (const reg_value& v : c.before)
        t.set(v.r, v.value);
    S_ expected = t.s();
    expected.pc += 2;
    expected.m_ppc = t.s().pc & 0x1FFFFFFF;
    for (const reg_value& v : c.after)
        sh3_test_cpu::set(expected, v.r, v.value);

    const int32_t cycles = t.step(c.opcode);
    EXPECT_EQ(cycles, c.cycles);
    expected.icount = t.s().icount;
    uint32_t want[97], got[97];
    std::memcpy(want, &expected, sizeof want);
    std::memcpy(got, &t.s(), sizeof got);
    for (int w = 0; w < 97; w++)
        EXPECT_EQ(got[w], want[w]) << "S_ word " << w << std::hex << " got 0x" << got[w] << " want 0x" << want[w];

    std::vector<std::string> want_log, got_log;
    for (const auto& a : c.accesses)
        want_log.push_back(to_string(a));
    for (const auto& a : t.log)
        got_log.push_back(to_string(a));
    EXPECT_EQ(got_log, want_log);
}

inline void run_cases(const std::vector<insn_case>& cases)
{
    for (const insn_case& c : cases)
        run_case(c);
}
