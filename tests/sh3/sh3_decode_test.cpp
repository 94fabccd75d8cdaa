// The decode over all 65,536 opcodes, checked against the published
// encodings, and the undefined encodings' behaviour.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sh3/sh3_decode.h"
#include "tests/sh3/sh3_test_cpu.h"

namespace {

// Published encodings: '0' and '1' are fixed bits, letters are operand bits.
struct encoding {
    const char* name;
    // Sixteen characters with bit 15 first. The letters only show a reader which operand a bit
    // belongs to; matches() ignores all of them alike.
    const char* bits;
};

// clang-format off
const encoding published[] = {
    {"ADD", "0011nnnnmmmm1100"}, {"ADDC", "0011nnnnmmmm1110"}, {"ADDI", "0111nnnniiiiiiii"},
    {"ADDV", "0011nnnnmmmm1111"}, {"AND", "0010nnnnmmmm1001"}, {"ANDI", "11001001iiiiiiii"},
    {"ANDM", "11001101iiiiiiii"}, {"BF", "10001011dddddddd"}, {"BFS", "10001111dddddddd"},
    {"BRA", "1010dddddddddddd"}, {"BRAF", "0000nnnn00100011"}, {"BSR", "1011dddddddddddd"},
    {"BSRF", "0000nnnn00000011"}, {"BT", "10001001dddddddd"}, {"BTS", "10001101dddddddd"},
    {"CLRMAC", "0000000000101000"}, {"CLRS", "0000000001001000"}, {"CLRT", "0000000000001000"},
    {"CMPEQ", "0011nnnnmmmm0000"}, {"CMPGE", "0011nnnnmmmm0011"}, {"CMPGT", "0011nnnnmmmm0111"},
    {"CMPHI", "0011nnnnmmmm0110"}, {"CMPHS", "0011nnnnmmmm0010"}, {"CMPIM", "10001000iiiiiiii"},
    {"CMPPL", "0100nnnn00010101"}, {"CMPPZ", "0100nnnn00010001"}, {"CMPSTR", "0010nnnnmmmm1100"},
    {"DIV0S", "0010nnnnmmmm0111"}, {"DIV0U", "0000000000011001"}, {"DIV1", "0011nnnnmmmm0100"},
    {"DMULS", "0011nnnnmmmm1101"}, {"DMULU", "0011nnnnmmmm0101"}, {"DT", "0100nnnn00010000"},
    {"EXTSB", "0110nnnnmmmm1110"}, {"EXTSW", "0110nnnnmmmm1111"}, {"EXTUB", "0110nnnnmmmm1100"},
    {"EXTUW", "0110nnnnmmmm1101"},
    {"FABS", "1111nnnn01011101"}, {"FADD", "1111nnnnmmmm0000"}, {"FCMP_EQ", "1111nnnnmmmm0100"},
    {"FCMP_GT", "1111nnnnmmmm0101"}, {"FCNVDS", "1111mmm010111101"}, {"FCNVSD", "1111nnn010101101"},
    {"FDIV", "1111nnnnmmmm0011"}, {"FIPR", "1111nnmm11101101"}, {"FLDI0", "1111nnnn10001101"},
    {"FLDI1", "1111nnnn10011101"}, {"FLDS", "1111mmmm00011101"}, {"FLOAT", "1111nnnn00101101"},
    {"FMAC", "1111nnnnmmmm1110"}, {"FMOVFR", "1111nnnnmmmm1100"}, {"FMOVFRMDR", "1111nnnnmmmm1011"},
    {"FMOVFRMR", "1111nnnnmmmm1010"}, {"FMOVFRS0", "1111nnnnmmmm0111"}, {"FMOVMRFR", "1111nnnnmmmm1000"},
    {"FMOVMRIFR", "1111nnnnmmmm1001"}, {"FMOVS0FR", "1111nnnnmmmm0110"}, {"FMUL", "1111nnnnmmmm0010"},
    {"FNEG", "1111nnnn01001101"}, {"FRCHG", "1111101111111101"}, {"FSCHG", "1111001111111101"},
    {"FSQRT", "1111nnnn01101101"}, {"FSRRA", "1111nnnn01111101"}, {"FSSCA", "1111nnn011111101"},
    {"FSTS", "1111nnnn00001101"}, {"FSUB", "1111nnnnmmmm0001"}, {"FTRC", "1111mmmm00111101"},
    {"FTRV", "1111nn0111111101"},
    {"JMP", "0100nnnn00101011"}, {"JSR", "0100nnnn00001011"}, {"LDCDBR", "0100mmmm11111010"},
    {"LDCGBR", "0100mmmm00011110"}, {"LDCMDBR", "0100mmmm11110110"}, {"LDCMGBR", "0100mmmm00010111"},
    {"LDCMRBANK", "0100mmmm1kkk0111"}, {"LDCMSPC", "0100mmmm01000111"}, {"LDCMSR", "0100mmmm00000111"},
    {"LDCMSSR", "0100mmmm00110111"}, {"LDCMVBR", "0100mmmm00100111"}, {"LDCRBANK", "0100mmmm1kkk1110"},
    {"LDCSPC", "0100mmmm01001110"}, {"LDCSR", "0100mmmm00001110"}, {"LDCSSR", "0100mmmm00111110"},
    {"LDCVBR", "0100mmmm00101110"}, {"LDSFPSCR", "0100mmmm01101010"}, {"LDSFPUL", "0100mmmm01011010"},
    {"LDSMACH", "0100mmmm00001010"}, {"LDSMACL", "0100mmmm00011010"}, {"LDSMFPSCR", "0100mmmm01100110"},
    {"LDSMFPUL", "0100mmmm01010110"}, {"LDSMMACH", "0100mmmm00000110"}, {"LDSMMACL", "0100mmmm00010110"},
    {"LDSMPR", "0100mmmm00100110"}, {"LDSPR", "0100mmmm00101010"}, {"LDTLB", "0000000000111000"},
    {"MAC_L", "0000nnnnmmmm1111"}, {"MAC_W", "0100nnnnmmmm1111"}, {"MOV", "0110nnnnmmmm0011"},
    {"MOVA", "11000111dddddddd"}, {"MOVBL", "0110nnnnmmmm0000"}, {"MOVBL0", "0000nnnnmmmm1100"},
    {"MOVBL4", "10000100mmmmdddd"}, {"MOVBLG", "11000100dddddddd"}, {"MOVBM", "0010nnnnmmmm0100"},
    {"MOVBP", "0110nnnnmmmm0100"}, {"MOVBS", "0010nnnnmmmm0000"}, {"MOVBS0", "0000nnnnmmmm0100"},
    {"MOVBS4", "10000000nnnndddd"}, {"MOVBSG", "11000000dddddddd"}, {"MOVCAL", "0000nnnn11000011"},
    {"MOVI", "1110nnnniiiiiiii"}, {"MOVLI", "1101nnnndddddddd"}, {"MOVLL", "0110nnnnmmmm0010"},
    {"MOVLL0", "0000nnnnmmmm1110"}, {"MOVLL4", "0101nnnnmmmmdddd"}, {"MOVLLG", "11000110dddddddd"},
    {"MOVLM", "0010nnnnmmmm0110"}, {"MOVLP", "0110nnnnmmmm0110"}, {"MOVLS", "0010nnnnmmmm0010"},
    {"MOVLS0", "0000nnnnmmmm0110"}, {"MOVLS4", "0001nnnnmmmmdddd"}, {"MOVLSG", "11000010dddddddd"},
    {"MOVT", "0000nnnn00101001"}, {"MOVWI", "1001nnnndddddddd"}, {"MOVWL", "0110nnnnmmmm0001"},
    {"MOVWL0", "0000nnnnmmmm1101"}, {"MOVWL4", "10000101mmmmdddd"}, {"MOVWLG", "11000101dddddddd"},
    {"MOVWM", "0010nnnnmmmm0101"}, {"MOVWP", "0110nnnnmmmm0101"}, {"MOVWS", "0010nnnnmmmm0001"},
    {"MOVWS0", "0000nnnnmmmm0101"}, {"MOVWS4", "10000001nnnndddd"}, {"MOVWSG", "11000001dddddddd"},
    {"MULL", "0000nnnnmmmm0111"}, {"MULS", "0010nnnnmmmm1111"}, {"MULU", "0010nnnnmmmm1110"},
    {"NEG", "0110nnnnmmmm1011"}, {"NEGC", "0110nnnnmmmm1010"}, {"NOP", "0000000000001001"},
    {"NOT", "0110nnnnmmmm0111"}, {"OR", "0010nnnnmmmm1011"}, {"ORI", "11001011iiiiiiii"},
    {"ORM", "11001111iiiiiiii"}, {"PREFM", "0000nnnn10000011"}, {"ROTCL", "0100nnnn00100100"},
    {"ROTCR", "0100nnnn00100101"}, {"ROTL", "0100nnnn00000100"}, {"ROTR", "0100nnnn00000101"},
    {"RTE", "0000000000101011"}, {"RTS", "0000000000001011"}, {"SETS", "0000000001011000"},
    {"SETT", "0000000000011000"}, {"SHAD", "0100nnnnmmmm1100"}, {"SHAL", "0100nnnn00100000"},
    {"SHAR", "0100nnnn00100001"}, {"SHLD", "0100nnnnmmmm1101"}, {"SHLL", "0100nnnn00000000"},
    {"SHLL16", "0100nnnn00101000"}, {"SHLL2", "0100nnnn00001000"}, {"SHLL8", "0100nnnn00011000"},
    {"SHLR", "0100nnnn00000001"}, {"SHLR16", "0100nnnn00101001"}, {"SHLR2", "0100nnnn00001001"},
    {"SHLR8", "0100nnnn00011001"}, {"SLEEP", "0000000000011011"}, {"STCDBR", "0000nnnn11111010"},
    {"STCGBR", "0000nnnn00010010"}, {"STCMDBR", "0100nnnn11110010"}, {"STCMGBR", "0100nnnn00010011"},
    {"STCMRBANK", "0100nnnn1kkk0011"}, {"STCMSGR", "0100nnnn00110010"}, {"STCMSPC", "0100nnnn01000011"},
    {"STCMSR", "0100nnnn00000011"}, {"STCMSSR", "0100nnnn00110011"}, {"STCMVBR", "0100nnnn00100011"},
    {"STCRBANK", "0000nnnn1kkk0010"}, {"STCSGR", "0000nnnn00111010"}, {"STCSPC", "0000nnnn01000010"},
    {"STCSR", "0000nnnn00000010"}, {"STCSSR", "0000nnnn00110010"}, {"STCVBR", "0000nnnn00100010"},
    {"STSFPSCR", "0000nnnn01101010"}, {"STSFPUL", "0000nnnn01011010"}, {"STSMACH", "0000nnnn00001010"},
    {"STSMACL", "0000nnnn00011010"}, {"STSMFPSCR", "0100nnnn01100010"}, {"STSMFPUL", "0100nnnn01010010"},
    {"STSMMACH", "0100nnnn00000010"}, {"STSMMACL", "0100nnnn00010010"}, {"STSMPR", "0100nnnn00100010"},
    {"STSPR", "0000nnnn00101010"}, {"SUB", "0011nnnnmmmm1000"}, {"SUBC", "0011nnnnmmmm1010"},
    {"SUBV", "0011nnnnmmmm1011"}, {"SWAPB", "0110nnnnmmmm1000"}, {"SWAPW", "0110nnnnmmmm1001"},
    {"TAS", "0100nnnn00011011"}, {"TRAPA", "11000011iiiiiiii"}, {"TST", "0010nnnnmmmm1000"},
    {"TSTI", "11001000iiiiiiii"}, {"TSTM", "11001100iiiiiiii"}, {"XOR", "0010nnnnmmmm1010"},
    {"XORI", "11001010iiiiiiii"}, {"XORM", "11001110iiiiiiii"}, {"XTRCT", "0010nnnnmmmm1101"},
    // Cache-block operations (OCBI, OCBP, OCBWB): no effect here.
    {"TODO", "0000nnnn10010011"}, {"TODO", "0000nnnn10100011"}, {"TODO", "0000nnnn10110011"},
};
// clang-format on

bool matches(const char* bits, uint32_t op)
{
    // Character i stands for bit 15 - i. Only a '0' over a set bit or a '1' over a clear bit
    // rejects the opcode, so 0x310C matches "0011nnnnmmmm1100" (ADD) with n = 1 and m = 0.
    for (int i = 0; i < 16; i++) {
        const uint32_t bit = (op >> (15 - i)) & 1;
        if ((bits[i] == '0' && bit) || (bits[i] == '1' && !bit))
            return false;
    }
    return true;
}

const char* published_name(uint32_t op)
{
    // Returns the first row that fits, so the order of the table would matter if two patterns ever
    // overlapped. An opcode that fits no row counts as undefined, which the caller sees as null.
    for (const encoding& e : published)
        if (matches(e.bits, op))
            return e.name;
    return nullptr;
}

// Whether a published encoding of `name` matches op with bits 6-11 taken as
// don't-care: the aliases of groups 0 and 4 differ from their instruction
// only there.
bool alias_of(const char* name, uint32_t op)
{
    for (const encoding& e : published) {
        if (std::strcmp(e.name, name) != 0)
            continue;
        char relaxed[17];
        std::memcpy(relaxed, e.bits, 17);
        // Characters 4 to 9 are bits 11 down to 6. matches() ignores a character other than '0'
        // and '1', so 'x' frees them. For NOP only bits 0 to 5 and 12 to 15 still count, and
        // 0x00C9, which has bits 6 and 7 set, fits.
        for (int i = 4; i < 10; i++)
            relaxed[i] = 'x';
        if (matches(relaxed, op))
            return true;
    }
    return false;
}

bool without_behaviour(sh3_handler h)
{
    return h == sh3_handler::ILLEGAL || h == sh3_handler::TODO || h == sh3_handler::dbreak;
}

}  // namespace

// Each opcode takes one of two paths: a published one must decode to the handler of the same name,
// and the others must decode to no behaviour or to one of the tolerated aliases. A new instruction
// needs its row in the table, or its opcodes end up in the undefined path.
TEST(Sh3Decode, EveryOpcodeAgreesWithThePublishedEncodings)
{
    int defined = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        const sh3_handler h = sh3_decode(static_cast<uint16_t>(op));
        // Fatal, unlike the checks below, so that a value outside the handler range is never used
        // to ask for a name.
        ASSERT_LT(static_cast<int>(h), SH3_HANDLER_COUNT);
        const char* name = sh3_handler_name(h);
        if (const char* want = published_name(op)) {
            defined++;
            EXPECT_STREQ(name, want) << std::hex << "opcode 0x" << op;
            continue;
        }
        // Undefined: no behaviour, or (groups 0 and 4) an instruction that
        // differs only in bits 6-11, or (group 15) the double-precision
        // conversions, which ignore bit 8.
        const uint32_t group = op >> 12;
        // Has to come before the group checks: alias_of would look for a row named ILLEGAL or
        // dbreak and find none.
        if (without_behaviour(h))
            continue;
        if (group == 0 || group == 4) {
            EXPECT_TRUE(alias_of(name, op)) << std::hex << "opcode 0x" << op << " " << name;
        } else if (group == 15) {
            // Only the handler is compared here, not the bit that differs. An example is 0xF1AD,
            // the FCNVSD pattern with bit 8 set.
            EXPECT_TRUE(h == sh3_handler::FCNVSD || h == sh3_handler::FCNVDS)
                << std::hex << "opcode 0x" << op << " " << name;
        } else {
            ADD_FAILURE() << std::hex << "undefined opcode 0x" << op << " runs " << name;
        }
    }
    // A floor, not an exact count. Were the table or matches() to stop recognising opcodes, a
    // decoder that answered ILLEGAL throughout would pass the undefined path each time, and only
    // this check would fail.
    EXPECT_GT(defined, 50000);
}

// Pins down single opcodes where the loop over all of them accepts more than one answer. 0x007A
// has the low six bits 111010 of both STCSGR and STCDBR, so alias_of would take either name, while
// the row here demands STCDBR. In the same way 0x00C8 must be CLRS and not CLRT. 0x00E8 shows that
// sharing those bits is not enough: it agrees with CLRMAC there and is still ILLEGAL.
TEST(Sh3Decode, AliasExamples)
{
    // clang-format off
    const struct { uint16_t op; const char* name; } rows[] = {
        {0x0009, "NOP"}, {0x00C9, "NOP"}, {0x004B, "RTS"}, {0x008B, "RTS"}, {0x00CB, "RTS"},
        {0x006B, "RTE"}, {0x00AB, "RTE"}, {0x00EB, "RTE"}, {0x4140, "SHLL"}, {0x415B, "TAS"},
        {0x416B, "JMP"}, {0x41CF, "MAC_W"}, {0x4114, "ILLEGAL"}, {0x3121, "ILLEGAL"}, {0x0108, "CLRT"},
        {0x007A, "STCDBR"}, {0x00C8, "CLRS"}, {0x00B8, "LDTLB"}, {0x00E8, "ILLEGAL"}, {0x4130, "ILLEGAL"},
        {0x0093, "TODO"}, {0xF7FD, "dbreak"}, {0xFFFD, "dbreak"}, {0xF3FD, "FSCHG"}, {0xFBFD, "FRCHG"},
        {0xF1FD, "FTRV"}, {0xF0FD, "FSSCA"},
    };
    // clang-format on
    for (const auto& r : rows) {
        EXPECT_STREQ(sh3_handler_name(sh3_decode(r.op)), r.name) << std::hex << r.op;
    }
}

// Every opcode that decodes to a handler without behaviour (and NOP and
// LDTLB) changes nothing but pc and costs one cycle.
TEST(Sh3Decode, EncodingsWithoutEffectChangeNothing)
{
    // A fixed seed makes the mt19937 sequence, and so a failure, the same on each run. The
    // generator lives outside the loop, which gives each opcode different register contents.
    std::mt19937 rng(12345);
    int checked = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        const sh3_handler h = sh3_decode(static_cast<uint16_t>(op));
        if (!without_behaviour(h) && h != sh3_handler::NOP && h != sh3_handler::LDTLB)
            continue;
        sh3_test_cpu t;
        // 97 words, or 388 bytes, are copied over the start of S_, so S_ must not become smaller
        // than that. Random contents reveal a handler that writes a value which a zeroed state
        // would already hold.
        uint32_t words[97];
        for (uint32_t& w : words)
            w = rng();
        std::memcpy(&t.s(), words, sizeof words);
        S_& s = t.s();
        // The random words also hit the fields that steer the run loop, so these are put right
        // after the copy: with a branch waiting in m_delay, or with m_cpu_off or m_test_irq set,
        // the step would not be one plain instruction at CODE.
        s.pc = sh3_test_cpu::CODE;
        s.m_delay = 0;
        s.m_cpu_off = 0;
        s.m_test_irq = 0;
        s.m_fpu_pr &= 1;
        s.m_fpu_sz &= 1;
        // Has to be taken after the fields above are settled and before the step, because s refers
        // to the live state and changes with it.
        S_ expected = s;
        expected.pc += 2;
        expected.m_ppc = sh3_test_cpu::CODE;
        ASSERT_EQ(t.step(static_cast<uint16_t>(op)), 1) << std::hex << op;
        // icount is taken over from the result, as the cost has already been checked through the
        // value step() returned.
        expected.icount = s.icount;
        // Compares the whole structures byte by byte, so a field added to S_ is covered without a
        // change here.
        ASSERT_EQ(std::memcmp(&expected, &s, sizeof s), 0) << std::hex << "opcode 0x" << op;
        ASSERT_TRUE(t.log.empty()) << std::hex << "opcode 0x" << op;
        checked++;
    }
    EXPECT_GT(checked, 4000);
}
