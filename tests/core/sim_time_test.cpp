/*
 * Checks arithmetic on times held as whole seconds plus attoseconds, and the saved form of such a
 * time. The tests walk tables of operands and exact results, with values placed next to a carry, a
 * range limit or the never value. Results from different operations are compared field by field
 * through one helper, so a never that kept stray attoseconds does not pass. The later tests write
 * times into a byte stream and read them back, including streams that are too short or hold values
 * out of range.
 */
#include "core/sim_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One second in attoseconds, 10^18. A normalised time keeps its attoseconds in 0 to S - 1. An
// int64_t holds about 9.2 of these, so one sum of two parts fits, but a product with a large
// factor does not.
constexpr int64_t S = ATTOSECONDS_PER_SECOND;
// Seconds at or above this limit mean never, so G - 1 is the last finite second.
constexpr int32_t G = NEVER_SECONDS;

// Compares the two fields directly, so {G, 1} and {G, 0} count as different although both have
// never's seconds.
void expect_time(sim_time got, sim_time want)
{
    EXPECT_EQ(got.seconds, want.seconds);
    EXPECT_EQ(got.attoseconds, want.attoseconds);
}

}  // namespace

// A sum that reaches G seconds through the carry alone must also become never: {G - 1, S - 1} plus
// one attosecond.
TEST(SimTime, AddCarriesAndProducesExactNever)
{
    struct Case {
        sim_time a, b, want;
    } cases[] = {
        {{0, S - 1}, {0, 1}, {1, 0}},
        {{2, S / 2}, {3, S / 2 + 5}, {6, 5}},
        {{G - 1, S - 1}, {0, 1}, never_time},
        {{G - 1, 0}, {1, 0}, never_time},
        {never_time, {0, 1}, never_time},
        {{0, 1}, {G + 7, 3}, never_time},  // any never operand gives exactly {10^9, 0}
    };
    for (const Case& c : cases) {
        expect_time(time_add(c.a, c.b), c.want);
        sim_time in_place = c.a;
        in_place += c.b;
        expect_time(in_place, c.want);
    }
}

// A borrow takes one second and adds S: {1, 0} - {0, 1} has -1 attoseconds, which becomes {0, S -
// 1}. Never on the left is reset to the exact never value, while never on the right is subtracted
// as a plain number, so a caller has to check that operand itself.
TEST(SimTime, SubBorrowsAndLeavesNeverAsNever)
{
    struct Case {
        sim_time a, b, want;
    } cases[] = {
        {{1, 0}, {0, 1}, {0, S - 1}},
        {{5, 10}, {2, 4}, {3, 6}},
        {{G + 3, 9}, {1, 0}, never_time},
        {{0, 0}, never_time, {-G, 0}},  // never is not tested on the right
    };
    for (const Case& c : cases) {
        expect_time(time_sub(c.a, c.b), c.want);
        sim_time in_place = c.a;
        in_place -= c.b;
        expect_time(in_place, c.want);
    }
}

// The carry out of the attoseconds can be far more than one second. For {1, S - 1} times 1000, the
// fraction gives 1000 * S - 1000, which is 999 seconds and S - 1000 attoseconds, so the seconds
// are 1000 + 999. Never times 0 stays never, so the never check has to come before the zero
// factor.
TEST(SimTime, MulIsExactWithoutOverflow)
{
    struct Case {
        sim_time t;
        uint32_t k;
        sim_time want;
    } cases[] = {
        {{5, 3}, 0, {0, 0}},
        {never_time, 0, never_time},
        {{0, S / 2}, 2, {1, 0}},
        {{1, S - 1}, 1000, {1999, S - 1000}},
        {{G / 2, 0}, 2, never_time},
        {{-1, 0}, 3, never_time},  // negative input compares as unsigned
        {{0, S - 1}, 0xFFFFFFFFu, never_time},
    };
    for (const Case& c : cases) {
        sim_time t = c.t;
        time_mul(t, c.k);
        expect_time(t, c.want);
    }
}

// The quotient goes up when the remainder is at least k / 2 in integer division. For {1, 0} / 3
// the remainder is 1 and 3 / 2 is 1, so the result ends in 4 although the true fraction is a
// third. With k = 1 that half is 0 and a remainder of 0 would reach it, hence the case for exact
// quotients. A divisor of 0 leaves the time as it was.
TEST(SimTime, DivRoundsFromHalfTheDivisor)
{
    struct Case {
        sim_time t;
        uint32_t k;
        sim_time want;
    } cases[] = {
        {{1, 0}, 3, {0, 333333333333333334}},
        {{1, 0}, 4, {0, 250000000000000000}},
        {{7, 123}, 0, {7, 123}},
        {{1, S - 1}, 2, {1, 0}},                // rounding up carries into the seconds
        {{10, 0}, 7, {1, 428571428571428572}},  // remainder 3 of 7 rounds up
        {{5, 17}, 1, {5, 17}},                  // an exact quotient is never rounded
        {never_time, 3, never_time},
    };
    for (const Case& c : cases) {
        sim_time t = c.t;
        time_div(t, c.k);
        expect_time(t, c.want);
    }
}

// NaN compares false with everything, so a guard written as hz <= 0 would let it through to the
// conversion.
TEST(SimTime, FromFrequency)
{
    struct Case {
        double hz;
        sim_time want;
    } cases[] = {
        {1.0, {1, 0}},
        {0.5, {2, 0}},
        {0.25, {4, 0}},
        {60.0, {0, 16666666666666666}},
        {0.0, never_time},
        {-5.0, never_time},
        {std::nan(""), never_time},
        {1e-12, never_time},  // a period of 10^12 s does not fit the seconds
    };
    for (const Case& c : cases)
        expect_time(time_from_frequency(c.hz), c.want);
}

// The quotient n / clock has to be compared with G in 64 bits, before it is narrowed to int32_t:
// ~0 at clock 1 would narrow to -1. The remainder gives the fraction, so one cycle at 102400000 is
// S / 102400000 = 9765625000 attoseconds.
TEST(SimTime, FromCyclesReturnsNeverInsteadOfOverflowingSeconds)
{
    struct Case {
        uint64_t n;
        uint32_t clock;
        sim_time want;
    } cases[] = {
        {102400000, 102400000, {1, 0}},
        {1, 102400000, {0, 9765625000}},
        {102400001, 102400000, {1, 9765625000}},
        {5, 0, never_time},
        {uint64_t(G) * 1000 - 1, 1000, {G - 1, 999 * (S / 1000)}},
        {uint64_t(G) * 1000, 1000, never_time},
        {~uint64_t(0), 1, never_time},
    };
    for (const Case& c : cases)
        expect_time(time_from_cycles(c.n, c.clock), c.want);
}

// (S - 1) * 0xFFFFFFFF is about 4.3 * 10^27, well past 64 bits. Its quotient by S lies just under
// 4294967295 and is cut down to 4294967294, so a cycle not yet complete is not counted.
TEST(SimTime, ToCyclesUses128BitProducts)
{
    EXPECT_EQ(time_to_cycles({0, S - 1}, 0xFFFFFFFFu), 4294967294u);
    EXPECT_EQ(time_to_cycles({2, S / 2}, 102400000), 256000000u);
    EXPECT_EQ(time_to_cycles({3, 9765625000}, 102400000), 307200001u);
}

// Seconds compare first and as signed numbers, so {-1, 5} sorts before zero here, unlike in
// time_mul.
TEST(SimTime, OrderPutsNeverAfterEveryFiniteTime)
{
    EXPECT_LT(sim_time({0, S - 1}), sim_time({1, 0}));
    EXPECT_LT(sim_time({G - 1, S - 1}), never_time);
    EXPECT_LT(sim_time({-1, 5}), sim_time({0, 0}));
}

TEST(SimTimeState, RoundTripsTwelveBytes)
{
    state_stream out;
    state_put_time(out, {123, S - 2});
    state_put_time(out, never_time);
    ASSERT_EQ(out.size(), 24u);
    state_reader r = state_reader_over(out.data(), out.size());
    sim_time a, b;
    state_reader_time(r, a);
    state_reader_time(r, b);
    EXPECT_FALSE(r.failed);
    expect_time(a, {123, S - 2});
    expect_time(b, never_time);
}

// A round trip would still pass if writer and reader swapped the fields together, so the literal
// bytes are fixed here.
TEST(SimTimeState, BytesAreSecondsThenAttoseconds)
{
    state_stream out;
    state_put_time(out, {0x01020304, 0x0A0B0C0D0E0F1011});
    EXPECT_EQ(out, (state_stream{0x04, 0x03, 0x02, 0x01, 0x11, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A}));
}

// Accepted are 0 to G - 1 seconds with 0 to S - 1 attoseconds, and never only in its exact form
// {G, 0}. The byte 0x5A after the time shows whether the reader still delivers data once a time
// was refused.
TEST(SimTimeState, OutOfRangeTimeFailsTheRead)
{
    struct Case {
        int32_t seconds;
        int64_t attoseconds;
        bool valid;
    } cases[] = {
        {0, 0, true},  {G - 1, S - 1, true}, {G, 0, true},      {-1, 0, false},        {0, -1, false},
        {0, S, false}, {G, 1, false},        {G + 1, 0, false}, {INT32_MIN, 0, false},
    };
    for (const Case& c : cases) {
        state_stream out;
        state_put_time(out, {c.seconds, c.attoseconds});
        state_put_u8(out, 0x5A);
        state_reader r = state_reader_over(out.data(), out.size());
        sim_time t{7, 7};
        state_reader_time(r, t);
        uint8_t after = 0xFF;
        state_reader_u8(r, after);
        EXPECT_EQ(r.failed == 0, c.valid) << c.seconds << " " << c.attoseconds;
        if (c.valid) {
            expect_time(t, {c.seconds, c.attoseconds});
            EXPECT_EQ(after, 0x5A);
        } else {
            expect_time(t, {0, 0});
            EXPECT_EQ(after, 0);  // the reader stays failed
        }
    }
}

// The four bytes of the seconds are all there and would read as 1, but the attoseconds have 4 of
// their 8 bytes, so both fields become zero.
TEST(SimTimeState, ShortReadZeroFills)
{
    const uint8_t data[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    state_reader r = state_reader_over(data, sizeof data);
    sim_time t{9, 9};
    state_reader_time(r, t);
    EXPECT_TRUE(r.failed);
    expect_time(t, {0, 0});
}
