// A million random instructions over random registers and memory: the
// interpreter must stay inside its arrays and keep its invariants (run
// under the sanitizers, this is where undefined behaviour would show).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sh3/sh3_decode.h"
#include "tests/sh3/sh3_test_cpu.h"

namespace {

// The opcodes that end the process by design (store-queue prefetch, FLOAT
// and FTRC of an odd register in double mode) are left out.
bool ends_the_process(uint16_t op)
{
    const sh3_handler h = sh3_decode(op);
    return h == sh3_handler::PREFM || h == sh3_handler::FLOAT || h == sh3_handler::FTRC;
}

}  // namespace

TEST(Sh3Random, AMillionRandomInstructions)
{
    std::mt19937 rng(20261215);
    sh3_test_cpu t;
    for (uint32_t a = 0; a < sh3_test_cpu::MEMORY_SIZE; a += 2) {
        uint16_t op;
        do
            op = static_cast<uint16_t>(rng());
        while (ends_the_process(op));
        t.poke(a, 2, op);
    }
    S_& s = t.s();
    uint32_t words[97];
    for (uint32_t& w : words)
        w = rng();
    std::memcpy(&s, words, sizeof words);
    s.m_cpu_off = 0;
    s.m_delay = 0;
    s.m_test_irq = 0;
    s.m_pending_irq = 0;
    s.sleep_mode = 0;
    s.m_fpscr &= 0x3FFFFF;
    s.m_fpu_pr = (s.m_fpscr >> 19) & 1;
    s.m_fpu_sz = (s.m_fpscr >> 20) & 1;
    s.pc = sh3_test_cpu::CODE;

    while (t.cpu().interp_insns < 1000000) {
        t.run_slice(1000);
        ASSERT_EQ(s.m_fpu_pr, static_cast<int32_t>((s.m_fpscr >> 19) & 1));
        ASSERT_EQ(s.m_fpu_sz, static_cast<int32_t>((s.m_fpscr >> 20) & 1));
        ASSERT_EQ(s.m_fpscr & ~0x3FFFFFu, 0u);
        if (s.sleep_mode)
            s.sleep_mode = 2;  // let a SLEEP fall through
    }
}
