// Assembled fixtures (built with the SH cross tools): the instruction list
// as the assembler encodes it, and the 32-step DIV1 division helpers
// against host division.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sh3/sh3_decode.h"
#include "tests/sh3/sh3_test_cpu.h"

namespace {

// Reads a whole file from the directory named by RQ_TEST_DATA, or from the current one when that
// is unset. A file that can't be opened gives an empty vector, which REQUIRE_FIXTURE takes as its
// reason to skip.
std::vector<uint8_t> fixture(const char* name)
{
    const char* dir = std::getenv("RQ_TEST_DATA");
    std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// clang-format off
#define REQUIRE_FIXTURE(bytes, name)                                                           \
    const std::vector<uint8_t> bytes = fixture(name);                                          \
    if (bytes.empty()) GTEST_SKIP() << name << " missing: the SH cross tools were not found"
// clang-format on

// The handler names in the listing's comments ("insn  ! NAME"), in order.
std::vector<std::string> listed_names()
{
    std::vector<std::string> names;
    const std::vector<uint8_t> text = fixture("sh_insn_fixture.S");
    std::string line;
    bool in_code = false;
    for (uint8_t c : text) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line.rfind("_start:", 0) == 0)
            in_code = true;
        const size_t bang = line.find('!');
        // A line counts only when something other than blanks stands before the '!'. Lines that
        // are pure comment add no name, which keeps the names in step with the opcodes.
        if (in_code && bang != std::string::npos && line.find_first_not_of(" \t") < bang)
            names.push_back(line.substr(line.find_first_not_of(" ", bang + 1)));
        line.clear();
    }
    return names;
}

constexpr uint32_t DIV_BASE = 0x1000;
constexpr uint32_t RETURN = 0x3000;

// Calls the helper at DIV_BASE + entry with r4, r5 and returns r0, checking
// that it keeps every register but r0 (and T).
uint32_t call_divide(sh3_test_cpu& t, uint32_t entry, uint32_t a, uint32_t b)
{
    S_& s = t.s();
    // Each register gets its own value, so a helper that overwrites or swaps one shows up in the
    // comparison at the end.
    for (int i = 0; i < 16; i++)
        s.r[i] = 0x1111 * i;
    s.r[4] = a;
    s.r[5] = b;
    s.r[15] = 0x8000;
    s.pr = RETURN;
    s.pc = DIV_BASE + entry;
    S_ before = s;
    // Reaching RETURN counts only once m_delay is 0, so that no delayed branch is still under way.
    // The guard gives up after 1000 slices on a helper that never returns.
    for (int guard = 0; guard < 1000 && !(s.pc == RETURN && s.m_delay == 0); guard++)
        t.run_slice(1);
    EXPECT_EQ(s.pc, RETURN);
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(s.r[i], before.r[i]) << "r" << i;
    return s.r[0];
}

}  // namespace

TEST(Sh3Programs, AssembledInstructionsDecodeToTheirHandlers)
{
    REQUIRE_FIXTURE(code, "sh_insn.bin");
    const std::vector<std::string> names = listed_names();
    // An empty listing would let the loop below pass without checking anything.
    ASSERT_GT(names.size(), 200u);
    ASSERT_GE(code.size(), names.size() * 2);
    for (size_t i = 0; i < names.size(); i++) {
        // The binary holds each opcode high byte first.
        const uint16_t op = static_cast<uint16_t>(code[2 * i] << 8 | code[2 * i + 1]);
        EXPECT_EQ(sh3_handler_name(sh3_decode(op)), names[i]) << "instruction " << i << std::hex << " 0x" << op;
    }
}

TEST(Sh3Programs, Div1DivisionAgreesWithHostDivision)
{
    REQUIRE_FIXTURE(code, "sh_div1.bin");
    sh3_test_cpu t;
    t.load_bytes(DIV_BASE, code);
    const uint32_t operands[] = {1,          2,          3,          5,          7,          10,         16,
                                 255,        1000,       0x7FFF,     0x8000,     0xFFFF,     0x10000,    123456789,
                                 0x3FFFFFFF, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xAAAAAAAA, 0xFFFFFFFE, 0xFFFFFFFF};
    for (uint32_t a : operands) {
        for (uint32_t b : operands) {
            EXPECT_EQ(call_divide(t, 0, a, b), a / b) << a << " / " << b;
            // The same bits taken as signed go to the entry at offset 4: 7 and 0xFFFFFFFE give 0
            // unsigned, but 7 / -2 gives -3.
            const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
            // The quotient 2^31 doesn't fit in an int32_t, so the host division would be undefined
            // behaviour.
            if (sa == INT32_MIN && sb == -1)
                continue;
            EXPECT_EQ(static_cast<int32_t>(call_divide(t, 4, a, b)), sa / sb) << sa << " / " << sb;
        }
        // Division by zero has no host result to compare with; the unsigned helper must return 0.
        EXPECT_EQ(call_divide(t, 0, a, 0), 0u);
    }
}
