/*
 * Pins down how 16-bit opcodes are decoded, in two parts checked apart: a table gives each opcode
 * a handler number and up to three raw operands, and a classifier derives its control flow with a
 * sign-extended displacement. One test sweeps the whole table for its invariants; the others
 * compare chosen opcodes with listed results.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "recompiler/recomp_decode.h"

namespace {

struct DecodeTable : testing::Test {
    // Indexes the name array with the handler number unchecked, so the sweep below asserts that
    // number's range before calling this.
    static std::string name_of(uint16_t opcode) { return sh3_handler_names[recomp_decode_table[opcode].handler]; }
};

TEST_F(DecodeTable, EveryOpcodeHasAHandlerAndTheCatchAllsHaveTheirCounts)
{
    std::map<std::string, int> counts;
    for (uint32_t op = 0; op < RECOMP_OPCODE_COUNT; ++op) {
        const recomp_decode_entry& e = recomp_decode_table[op];
        ASSERT_GE(e.handler, 0) << std::hex << op;
        ASSERT_LT(e.handler, SH3_HANDLER_COUNT) << std::hex << op;
        // Operand slots past count must be zero: an entry with one operand has slots 1 and 2
        // checked.
        for (int i = e.count; i < 3; ++i)
            ASSERT_EQ(e.operand[i], 0u) << std::hex << op;
        ++counts[name_of(static_cast<uint16_t>(op))];
    }
    EXPECT_EQ(counts["ILLEGAL"], 4608);
    EXPECT_EQ(counts["dbreak"], 290);
    EXPECT_EQ(counts["TODO"], 48);
}

TEST_F(DecodeTable, OpcodesDecodeToTheirHandlerAndRawOperands)
{
    struct decode_case {
        uint16_t opcode;
        const char* handler;
        std::vector<uint32_t> operands;
    };
    // Operands are raw bit fields in the order the handler takes them: 0x1234 splits into n=2,
    // m=3, d=4 and is listed as 3, 4, 2, while 0xA800 keeps 0x800 without sign extension. Some
    // handlers, such as FTRV, get the whole opcode instead.
    const decode_case cases[] = {
        {0x0009, "NOP", {}},
        {0x00C9, "NOP", {}},
        {0x0088, "CLRT", {}},
        {0x4D24, "ROTCL", {13}},
        {0x7FFF, "ADDI", {0xFF, 15}},
        {0xA800, "BRA", {0x800}},
        {0x402B, "JMP", {0}},
        {0xF7FD, "dbreak", {0xF7FD}},
        {0xFFFD, "dbreak", {0xFFFD}},
        {0xF3FD, "FSCHG", {}},
        {0xFBFD, "FRCHG", {}},
        {0xF1FD, "FTRV", {0xF1FD}},
        {0xF0FD, "FSSCA", {0xF0FD}},
        {0x0093, "TODO", {0x0093}},
        {0x2003, "ILLEGAL", {}},
        {0x3001, "ILLEGAL", {}},
        {0x004B, "RTS", {}},
        {0x4640, "SHLL", {6}},
        {0x1234, "MOVLS4", {3, 4, 2}},  // m, d, n
        {0x5A7F, "MOVLL4", {7, 0xF, 0xA}},
        {0x8456, "MOVBL4", {5, 6}},    // m, d
        {0x8156, "MOVWS4", {6, 5}},    // d, n
        {0xD3FE, "MOVLI", {0xFE, 3}},  // d, n
        {0xC780, "MOVA", {0x80}},
        {0x3E5C, "ADD", {5, 0xE}},  // m, n
        {0x4C9E, "LDCRBANK", {0x4C9E}},
        {0x4E4C, "SHAD", {0x4E4C}},
        {0xC3FF, "TRAPA", {0xFF}},
        {0xFE5D, "FABS", {0xFE5D}},
        {0x0BF2, "STCRBANK", {0x0BF2}},
        {0x0B72, "ILLEGAL", {}},
    };
    for (const decode_case& c : cases) {
        const recomp_decode_entry& e = recomp_decode_table[c.opcode];
        EXPECT_EQ(name_of(c.opcode), c.handler) << std::hex << c.opcode;
        ASSERT_EQ(e.count, c.operands.size()) << std::hex << c.opcode;
        for (size_t i = 0; i < c.operands.size(); ++i)
            EXPECT_EQ(e.operand[i], c.operands[i]) << std::hex << c.opcode << " operand " << i;
    }
}

TEST_F(DecodeTable, BranchesClassifyIntoTheirControlFlowKinds)
{
    struct branch_case {
        uint16_t opcode;
        uint32_t kind;
        uint8_t conditional, call;
        int32_t disp;
    };
    // Kind 0 is no branch, 1 a conditional branch without a delay slot, 2 a displacement branch
    // with one, 3 a jump through a register, 4 RTE, TRAPA or SLEEP. The conditional flag marks the
    // delayed forms of kind 2, so 0x8905 has it clear. disp counts instructions: 0xA800 gives
    // -2048 and 0x8BFE gives -2.
    const branch_case cases[] = {
        {0xA800, 2, 0, 0, -2048}, {0xA7FF, 2, 0, 0, 2047}, {0xB003, 2, 0, 1, 3},  {0x8BFE, 1, 0, 0, -2},
        {0x8905, 1, 0, 0, 5},     {0x8DFE, 2, 1, 0, -2},   {0x8F10, 2, 1, 0, 16}, {0x402B, 3, 0, 0, 0},
        {0x400B, 3, 0, 1, 0},     {0x0323, 3, 0, 0, 0},    {0x0203, 3, 0, 1, 0},  {0x000B, 3, 0, 0, 0},
        {0x002B, 4, 0, 0, 0},     {0xC3AB, 4, 0, 0, 0},    {0x001B, 4, 0, 0, 0},  {0x0009, 0, 0, 0, 0},
        {0xD3FE, 0, 0, 0, 0},     {0x0000, 0, 0, 0, 0},
    };
    for (const branch_case& c : cases) {
        const recomp_branch_info info = recomp_classify_branch(c.opcode);
        EXPECT_EQ(info.kind, c.kind) << std::hex << c.opcode;
        EXPECT_EQ(info.conditional, c.conditional) << std::hex << c.opcode;
        EXPECT_EQ(info.call, c.call) << std::hex << c.opcode;
        EXPECT_EQ(info.disp, c.disp) << std::hex << c.opcode;
    }
}

}  // namespace
