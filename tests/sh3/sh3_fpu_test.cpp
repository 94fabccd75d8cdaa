// Floating-point instructions: storage order, moves, arithmetic, compares,
// conversions, vector and trigonometric forms, FPSCR control.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "sh3/sh3_fpu.h"
#include "tests/sh3/sh3_test_cpu.h"

namespace {

// Bits 19, 20 and 21 of FPSCR: double precision, pair transfers and register bank.
constexpr uint32_t PR = 0x080000, SZ = 0x100000, FR = 0x200000;

// Single-precision bit patterns, since registers are compared as raw words. That keeps -0 apart
// from +0 and lets a NaN match itself.
constexpr uint32_t F1 = 0x3F800000, F2 = 0x40000000, F3 = 0x40400000, F4 = 0x40800000, HALF = 0x3F000000;
constexpr uint32_t FM1 = 0xBF800000, NAN_F = 0x7FC00000, NEG0 = 0x80000000;

// Bits of a double as stored with PR = 1: m_fr[2k] low word, m_fr[2k+1] high.
std::vector<std::pair<int, uint32_t>> dr(int k, double v)
{
    const uint64_t b = std::bit_cast<uint64_t>(v);
    // k is the even register number itself: dr(2, 1.0) yields word 2 = 0 and word 3 = 0x3FF00000.
    return {{k, static_cast<uint32_t>(b)}, {k + 1, static_cast<uint32_t>(b >> 32)}};
}
// Appends the lists in argument order through a fold over the comma operator, so one case can load
// two double operands.
template <typename... T>
std::vector<std::pair<int, uint32_t>> join(T... parts)
{
    std::vector<std::pair<int, uint32_t>> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

// Only differences are listed: a word of m_fr missing from fr_after must keep its value, and FPUL
// must stay at fpul unless fpul_after is set. An empty fr_after therefore asserts that the
// instruction wrote no register.
struct fpu_case {
    const char* name;
    uint16_t opcode;
    uint32_t fpscr;
    std::vector<std::pair<int, uint32_t>> fr;  // m_fr words before
    uint32_t fpul;
    std::vector<std::pair<int, uint32_t>> fr_after;  // m_fr words that change
    std::optional<uint32_t> fpul_after = std::nullopt;
    int t_after = -1;  // -1: T unchanged
};

void run_fpu_cases(const std::vector<fpu_case>& cases)
{
    for (const fpu_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new CPU for each case, so no register or flag carries over from one row to the next.
        sh3_test_cpu t;
        S_& s = t.s();
        // FPSCR and its two cached flags are set by hand, not through fpscr_write, which would
        // reorder the pairs. The words in fr are thus already in the storage order that the mode
        // under test uses. A mode bit added to the tables needs its cached flag set here too.
        s.m_fpscr = c.fpscr;
        s.m_fpu_pr = (c.fpscr & PR) ? 1 : 0;
        s.m_fpu_sz = (c.fpscr & SZ) ? 1 : 0;
        s.m_fpul = c.fpul;
        for (auto [i, v] : c.fr)
            s.m_fr[i] = v;
        uint32_t want[16];
        // The expectation starts as a copy of the loaded registers, so it has to be taken after fr
        // is applied and before the step.
        std::memcpy(want, s.m_fr, sizeof want);
        for (auto [i, v] : c.fr_after)
            want[i] = v;
        EXPECT_EQ(t.step(c.opcode), 1);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(s.m_fr[i], want[i]) << "m_fr[" << i << "]" << std::hex << " 0x" << s.m_fr[i];
        EXPECT_EQ(s.m_fpul, c.fpul_after.value_or(c.fpul)) << std::hex << s.m_fpul;
        // T is bit 0 of SR and is compared only when the row gives 0 or 1; with -1 no check is
        // made.
        if (c.t_after >= 0) {
            EXPECT_EQ(s.sr & 1, static_cast<uint32_t>(c.t_after));
        }
        // These are register-only forms, so a bus access of any kind is an error.
        EXPECT_TRUE(t.log.empty());
    }
}

}  // namespace

TEST(Sh3Fpu, RegisterMovesAndConstants)
{
    // With PR set the two words of a pair are stored swapped, so a single register n lives at
    // index n ^ 1: FR1 is read from word 0 and FR2 written to word 3. With SZ set a pair move
    // copies both words without swapping them.
    run_fpu_cases({
        {"FMOV FR1,FR2", 0xF21C, 0, {{1, F3}}, 0, {{2, F3}}},
        {"FMOV FR1,FR2 with PR: storage of 1 and 2", 0xF21C, PR, {{0, F3}}, 0, {{3, F3}}},
        {"FMOV DR0,DR2 with SZ: both words in place", 0xF20C, SZ, {{0, 5}, {1, 6}}, 0, {{2, 5}, {3, 6}}},
        {"FLDI1 FR3", 0xF39D, 0, {}, 0, {{3, F1}}},
        {"FLDI1 FR3 with PR", 0xF39D, PR, {}, 0, {{2, F1}}},
        {"FLDI0 FR4", 0xF48D, 0, {{4, F3}}, 0, {{4, 0}}},
        {"FLDS FR5,FPUL", 0xF51D, 0, {{5, F3}}, 0, {}, F3},
        {"FSTS FPUL,FR6", 0xF60D, 0, {}, F2, {{6, F2}}},
    });
}

TEST(Sh3Fpu, Arithmetic)
{
    // In the opcodes the second hex digit is the destination n and the third the source m, so
    // 0xF213 divides FR2 by FR1. Division by either zero and the root of a negative number leave
    // the destination alone, while a NaN divisor goes through and gives NaN. In the FMAC row the
    // exact product is 1 + 2^-11 + 2^-24; the last term is half a unit in the last place, so the
    // tie rounds to even and drops it, and adding -(1 + 2^-11) leaves 0.
    run_fpu_cases({
        {"FADD", 0xF210, 0, {{1, F1}, {2, F2}}, 0, {{2, F3}}},
        {"FSUB", 0xF211, 0, {{1, F1}, {2, F3}}, 0, {{2, F2}}},
        {"FMUL", 0xF212, 0, {{1, F2}, {2, F2}}, 0, {{2, F4}}},
        {"FDIV", 0xF213, 0, {{1, F2}, {2, F1}}, 0, {{2, HALF}}},
        {"FDIV by +0 leaves Rn", 0xF213, 0, {{1, 0}, {2, F3}}, 0, {}},
        {"FDIV by -0 leaves Rn", 0xF213, 0, {{1, NEG0}, {2, F3}}, 0, {}},
        {"FDIV by NaN divides", 0xF213, 0, {{1, NAN_F}, {2, F3}}, 0, {{2, NAN_F}}},
        {"FADD double", 0xF420, PR, join(dr(2, 1.5), dr(4, 2.25)), 0, dr(4, 3.75)},
        {"FDIV double by zero", 0xF423, PR, join(dr(2, 0.0), dr(4, 2.25)), 0, {}},
        {"FNEG", 0xF34D, 0, {{3, F1}}, 0, {{3, FM1}}},
        {"FNEG double flips the upper word", 0xF24D, PR, dr(2, 1.0), 0, dr(2, -1.0)},
        {"FABS", 0xF35D, 0, {{3, FM1}}, 0, {{3, F1}}},
        {"FABS double", 0xF25D, PR, dr(2, -2.0), 0, dr(2, 2.0)},
        {"FSQRT", 0xF26D, 0, {{2, F4}}, 0, {{2, F2}}},
        {"FSQRT of -1 leaves it", 0xF26D, 0, {{2, FM1}}, 0, {}},
        {"FSQRT of -0 is -0", 0xF26D, 0, {{2, NEG0}}, 0, {}},
        {"FSQRT double", 0xF26D, PR, dr(2, 6.25), 0, dr(2, 2.5)},
        {"FSRRA", 0xF77D, 0, {{7, F4}}, 0, {{7, HALF}}},
        {"FSRRA negative", 0xF77D, 0, {{7, FM1}}, 0, {}},
        // (1 + 2^-12)^2 - (1 + 2^-11): fused this is 2^-24, rounded first it is 0.
        {"FMAC is not fused", 0xF21E, 0, {{0, 0x3F800800}, {1, 0x3F800800}, {2, 0xBF801000}}, 0, {{2, 0}}},
        {"FMAC with PR does nothing", 0xF21E, PR, {{0, F1}, {1, F1}, {2, F1}}, 0, {}},
    });
}

TEST(Sh3Fpu, Compares)
{
    // The test is n against m: FCMP/GT with FR2 = 2 and FR1 = 1 sets T, and the double row asks
    // whether 1.0 > 2.0. A NaN makes both compares false, even against itself. The nullopt only
    // fills the place of fpul_after so that t_after can follow.
    run_fpu_cases({
        {"FCMP/EQ equal", 0xF214, 0, {{1, F1}, {2, F1}}, 0, {}, std::nullopt, 1},
        {"FCMP/EQ NaN with itself", 0xF214, 0, {{1, NAN_F}, {2, NAN_F}}, 0, {}, std::nullopt, 0},
        {"FCMP/EQ +0 and -0", 0xF214, 0, {{1, 0}, {2, NEG0}}, 0, {}, std::nullopt, 1},
        {"FCMP/GT", 0xF215, 0, {{1, F1}, {2, F2}}, 0, {}, std::nullopt, 1},
        {"FCMP/GT with NaN", 0xF215, 0, {{1, F1}, {2, NAN_F}}, 0, {}, std::nullopt, 0},
        {"FCMP/GT double", 0xF425, PR, join(dr(2, 2.0), dr(4, 1.0)), 0, {}, std::nullopt, 0},
    });
}

TEST(Sh3Fpu, Conversions)
{
    // FPUL is a signed integer for FLOAT, so 0xFFFFFFFD becomes -3. FTRC cuts toward zero, and
    // 3e10 and NaN both give 0x80000000. The range applies after truncation: -2147483648.9 becomes
    // -2147483648, which still fits, and 2147483647.9 becomes 0x7FFFFFFF. One third lies between
    // the singles 0x3EAAAAAA and 0x3EAAAAAB; nearest picks the upper one, and bit 0 of FPSCR
    // switches to truncation and the lower one.
    run_fpu_cases({
        {"FLOAT", 0xF22D, 0, {}, 0xFFFFFFFD, {{2, 0xC0400000}}},
        {"FLOAT double", 0xF22D, PR, {}, 0xFFFFFFFD, dr(2, -3.0)},
        {"FTRC 3.7", 0xF23D, 0, {{2, 0x406CCCCD}}, 0, {}, 3u},
        {"FTRC -3.7", 0xF23D, 0, {{2, 0xC06CCCCD}}, 0, {}, 0xFFFFFFFDu},
        {"FTRC 3e10", 0xF23D, 0, {{2, 0x50DF8476}}, 0, {}, 0x80000000u},
        {"FTRC NaN", 0xF23D, 0, {{2, NAN_F}}, 0, {}, 0x80000000u},
        {"FTRC double", 0xF23D, PR, dr(2, -2147483648.9), 0, {}, 0x80000000u},
        {"FTRC double in range", 0xF23D, PR, dr(2, 2147483647.9), 0, {}, 0x7FFFFFFFu},
        {"FCNVSD", 0xF2AD, PR, {}, 0x3FC00000, dr(2, 1.5)},
        {"FCNVSD without PR", 0xF2AD, 0, {}, 0x3FC00000, {}},
        {"FCNVDS rounds to nearest", 0xF2BD, PR, dr(2, 1.0 / 3.0), 0, {}, 0x3EAAAAABu},
        {"FCNVDS with RM truncates", 0xF2BD, PR | 1, dr(2, 1.0 / 3.0), 0, {}, 0x3EAAAAAAu},
    });
}

TEST(Sh3Fpu, VectorForms)
{
    // FIPR FV0,FV4: FR7 = FV0 . FV4.
    // clang-format off
    run_fpu_cases({
        {"FIPR", 0xF4ED, 0, {{0, F1}, {1, F2}, {2, F3}, {3, F4}, {4, F1}, {5, F1}, {6, F1}, {7, F2}}, 0, {{7, 0x41600000}}},
        // ((1e8 + 1) - 1e8) + 1 = 1 in single precision; pairwise sums give 2.
        {"FIPR sums left to right", 0xF4ED, 0,
         {{0, 0x4CBEBC20}, {1, F1}, {2, 0xCCBEBC20}, {3, F1}, {4, F1}, {5, F1}, {6, F1}, {7, F1}}, 0, {{7, F1}}},
    });
    // clang-format on
    sh3_test_cpu t;
    S_& s = t.s();
    for (int i = 0; i < 4; i++)
        s.m_fr[i] = std::bit_cast<uint32_t>(float(i + 1));
    // Column j occupies m_xf[4j] to m_xf[4j + 3]. The matrix has 2 on the diagonal and 1 in the
    // rest of row 0, so it is not symmetric and a transposed product would fail: element 0 would
    // be 2 instead of 11.
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            s.m_xf[4 * j + i] = std::bit_cast<uint32_t>(i == j ? 2.0f : (i == 0 ? 1.0f : 0.0f));
    t.step(0xF1FD);  // FTRV XMTRX,FV0: column j of XMTRX scales FV0[j]
    const float want[4] = {2 + 2 + 3 + 4, 4, 6, 8};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(std::bit_cast<float>(s.m_fr[i]), want[i]) << i;

    // Accumulated in the order j = 0..3: ((1e8 + 1) - 1e8) + 1 = 1.
    sh3_test_cpu o;
    S_& so = o.s();
    for (int i = 0; i < 4; i++)
        so.m_fr[i] = F1;
    // Row 0 holds 1e8, 1, -1e8, 1. Singles near 1e8 are 8 apart, so the first added 1 is lost and
    // only the last one survives; another order of summing could give 2.
    const uint32_t column[4] = {0x4CBEBC20, F1, 0xCCBEBC20, F1};
    for (int j = 0; j < 4; j++)
        so.m_xf[4 * j] = column[j];
    o.step(0xF1FD);
    EXPECT_EQ(so.m_fr[0], F1);
}

TEST(Sh3Fpu, SineAndCosine)
{
    sh3_test_cpu t;
    S_& s = t.s();
    s.m_fpul = 0x4000;  // a quarter turn
    t.step(0xF2FD);     // FSCA FPUL,DR2
    // The sine goes to the even register and the cosine to the odd one.
    EXPECT_EQ(s.m_fr[2], F1);
    EXPECT_LT(std::fabs(std::bit_cast<float>(s.m_fr[3])), 1e-6f);
    // The angle is rounded to single before the cosine is taken, so the result is a tiny non-zero
    // number; this pins its exact bits.
    EXPECT_EQ(s.m_fr[3], std::bit_cast<uint32_t>(
                             static_cast<float>(std::cos(static_cast<double>(std::bit_cast<float>(0x3FC90FDBu))))));
    // The previous step moved pc on, so it is put back before another opcode is run.
    s.pc = sh3_test_cpu::CODE;
    s.m_fpul = 0x10000;  // a whole turn: only the low 16 bits count
    t.step(0xF2FD);
    EXPECT_EQ(s.m_fr[2], 0u);
    EXPECT_EQ(s.m_fr[3], F1);
}

TEST(Sh3Fpu, PairTransfersFollowSzAndStoreTheHighWordFirst)
{
    sh3_test_cpu t;
    S_& s = t.s();
    sh3_op::fpscr_write(s, SZ);
    s.r[1] = 0x2000;
    t.poke(0x2000, 4, 0x11111111);
    t.poke(0x2004, 4, 0x22222222);
    t.step(0xF219);  // FMOV @R1+,DR2
    EXPECT_EQ(s.m_fr[2], 0x11111111u);
    EXPECT_EQ(s.m_fr[3], 0x22222222u);
    EXPECT_EQ(s.r[1], 0x2008u);
    // The effective address is the one before the increment, while R1 moves on by 8 for a pair.
    EXPECT_EQ(s.ea, 0x2000u);

    s.pc = sh3_test_cpu::CODE;
    s.r[1] = 0x2000;
    // An odd register number selects the other bank when SZ is set: n = 3 means words 2 and 3 of
    // m_xf.
    t.step(0xF319);  // FMOV @R1+,XD2
    EXPECT_EQ(s.m_xf[2], 0x11111111u);
    EXPECT_EQ(s.m_xf[3], 0x22222222u);

    // With PR the pair holds a double; it goes to memory high word first.
    sh3_op::fpscr_write(s, SZ | PR);
    // Word 4 gets the low half and word 5 the high half, so the store below has to send word 5
    // first.
    const auto one = dr(4, 1.0);
    s.m_fr[4] = one[0].second;
    s.m_fr[5] = one[1].second;
    s.pc = sh3_test_cpu::CODE;
    s.r[2] = 0x3008;
    t.step(0xF24B);  // FMOV DR4,@-R2
    EXPECT_EQ(s.r[2], 0x3000u);
    EXPECT_EQ(t.log, (std::vector<sh3_bus_access>{{'W', 4, 0x3000, 0x3FF00000}, {'W', 4, 0x3004, 0}}));

    // Single transfers with SZ clear.
    sh3_op::fpscr_write(s, 0);
    s.pc = sh3_test_cpu::CODE;
    // 4 + 0x2000 addresses the second word poked at the start of the test.
    s.r[0] = 4;
    s.r[3] = 0x2000;
    t.step(0xF536);  // FMOV @(R0,R3),FR5
    EXPECT_EQ(s.m_fr[5], 0x22222222u);
    s.pc = sh3_test_cpu::CODE;
    s.r[6] = 0x2100;
    t.step(0xF65A);  // FMOV FR5,@R6
    EXPECT_EQ(t.log, (std::vector<sh3_bus_access>{{'W', 4, 0x2100, 0x22222222}}));
}

TEST(Sh3Fpu, FpscrLoadsReorderPairsAndBanks)
{
    sh3_test_cpu t;
    S_& s = t.s();
    s.m_fr[0] = 0x3FF00000;
    s.m_fr[1] = 0;
    s.m_xf[0] = 7;
    // The upper ten bits are there to be dropped: FPSCR keeps only the low 22. Turning PR on swaps
    // the words of each pair in both banks, so the 7 in m_xf[0] moves to m_xf[1].
    s.r[1] = PR | 0xFFC00000;
    t.step(0x416A);  // LDS R1,FPSCR
    EXPECT_EQ(s.m_fpscr, PR);
    EXPECT_EQ(s.m_fpu_pr, 1);
    EXPECT_EQ(s.m_fr[0], 0u);
    EXPECT_EQ(s.m_fr[1], 0x3FF00000u);  // DR0 now reads 1.0
    EXPECT_EQ(s.m_xf[1], 7u);

    s.pc = sh3_test_cpu::CODE;
    // PR stays set, so the pairs are not swapped again and only the FR change exchanges the banks.
    s.r[1] = PR | FR | SZ;
    t.step(0x416A);
    EXPECT_EQ(s.m_fpu_sz, 1);
    EXPECT_EQ(s.m_fr[1], 7u);  // banks exchanged
    EXPECT_EQ(s.m_xf[1], 0x3FF00000u);

    s.pc = sh3_test_cpu::CODE;
    t.step(0x026A);  // STS FPSCR,R2
    EXPECT_EQ(s.r[2], PR | FR | SZ);

    s.pc = sh3_test_cpu::CODE;
    s.r[3] = 0x2004;
    t.step(0x4362);  // STS.L FPSCR,@-R3
    EXPECT_EQ(t.log, (std::vector<sh3_bus_access>{{'W', 4, 0x2000, PR | FR | SZ}}));
    s.pc = sh3_test_cpu::CODE;
    t.poke(0x2000, 4, 0xFFFFFFFF);
    t.step(0x4366);  // LDS.L @R3+,FPSCR
    EXPECT_EQ(s.m_fpscr, 0x3FFFFFu);
    EXPECT_EQ(s.r[3], 0x2004u);
}

TEST(Sh3Fpu, FrchgTwiceIsTheIdentityAndFschgTogglesSz)
{
    sh3_test_cpu t;
    S_& s = t.s();
    for (int i = 0; i < 16; i++) {
        // The two banks get different values in all 16 places, so a swap that missed a register
        // would show.
        s.m_fr[i] = 0x100 + i;
        s.m_xf[i] = 0x200 + i;
    }
    const S_ before = s;
    t.step(0xFBFD);
    EXPECT_EQ(s.m_fr[3], 0x203u);
    EXPECT_EQ(s.m_fpscr, FR);
    s.pc = sh3_test_cpu::CODE;
    t.step(0xFBFD);
    EXPECT_EQ(std::memcmp(s.m_fr, before.m_fr, sizeof s.m_fr), 0);
    EXPECT_EQ(std::memcmp(s.m_xf, before.m_xf, sizeof s.m_xf), 0);
    EXPECT_EQ(s.m_fpscr, 0u);
    s.pc = sh3_test_cpu::CODE;
    t.step(0xF3FD);
    EXPECT_EQ(s.m_fpscr, SZ);
    EXPECT_EQ(s.m_fpu_sz, 1);
}

TEST(Sh3Fpu, FpulTransfers)
{
    sh3_test_cpu t;
    S_& s = t.s();
    s.r[4] = 0xABCD;
    t.step(0x445A);  // LDS R4,FPUL
    EXPECT_EQ(s.m_fpul, 0xABCDu);
    s.pc = sh3_test_cpu::CODE;
    t.step(0x055A);  // STS FPUL,R5
    EXPECT_EQ(s.r[5], 0xABCDu);
    s.pc = sh3_test_cpu::CODE;
    s.r[6] = 0x2004;
    t.step(0x4652);  // STS.L FPUL,@-R6
    EXPECT_EQ(t.log, (std::vector<sh3_bus_access>{{'W', 4, 0x2000, 0xABCD}}));
    s.pc = sh3_test_cpu::CODE;
    // Replaces the 0xABCD just stored; otherwise the load would pass even if it left FPUL
    // untouched.
    t.poke(0x2000, 4, 0x1234);
    t.step(0x4656);  // LDS.L @R6+,FPUL
    EXPECT_EQ(s.m_fpul, 0x1234u);
    EXPECT_EQ(s.r[6], 0x2004u);
}

using Sh3FpuDeathTest = ::testing::Test;

TEST(Sh3FpuDeathTest, OddRegistersInDoubleModeAreFatal)
{
    sh3_test_cpu t;
    sh3_op::fpscr_write(t.s(), PR);
    // The step runs in a child process, so the fatal error ends that child and t is still
    // unstepped for the next line.
    EXPECT_DEATH(t.step(0xF12D), "core: fatal error: SH-4: FLOAT opcode used with n 1");
    EXPECT_DEATH(t.step(0xF33D), "core: fatal error: SH-4: FTRC opcode used with n 3");
}
