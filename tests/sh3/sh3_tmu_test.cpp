/*
 * Drives timer channel 0 through masked 32-bit register writes and lets scheduler time pass, then
 * checks count, underflow flag, expiry time and interrupt state. Each test loads the channel with
 * start(), moves time with run_for() in units of ticks(), and reads back through tcnt() and tcr()
 * or straight from cpu and regs. A count of n expires after n + 1 ticks, which most expected times
 * rest on.
 */
#include "tests/sh3/sh3_fixture.h"

namespace {

constexpr uint32_t TSTR = 0xFFFFFE90;
constexpr uint32_t TCOR0 = 0xFFFFFE94;
constexpr uint32_t TCNT0 = 0xFFFFFE98;
constexpr uint32_t TCR0 = 0xFFFFFE9C;
constexpr uint32_t UNIE = 0x20;
constexpr uint32_t UNF = 0x100;
constexpr int TUNI0 = 56;

// One count at the board's 25.6 MHz peripheral clock and prescaler 4.
constexpr int64_t TICK = 156250000000;

// The product stays within 64 bits up to about 59 million ticks.
sim_time ticks(int64_t n)
{
    return sim_time{int32_t(n * TICK / ATTOSECONDS_PER_SECOND), n * TICK % ATTOSECONDS_PER_SECOND};
}

}  // namespace

class Sh3Tmu : public Sh3Fixture {
protected:
    void start(uint32_t tcnt, uint32_t tcor, uint32_t tcr = 0)
    {
        // Reload value, count and control are in place before TSTR sets the channel running. TCR0
        // is the upper half of its word, hence the shift and mask.
        write_upper(TCOR0, tcor);
        write_upper(TCNT0, tcnt);
        write_upper(TCR0, tcr << 16, 0xFFFF0000);
        write_upper(TSTR, 0x0100, 0x0000FF00);
    }
    void stop() { write_upper(TSTR, 0x0000, 0x0000FF00); }
    uint32_t tcnt() { return read_upper(TCNT0); }
    uint32_t tcr() { return read_upper(TCR0) >> 16; }
};

TEST_F(Sh3Tmu, BoardClockUnderflowsEvery250Microseconds)
{
    start(1599, 1599);
    const sim_timer* t = cpu.timers[SH3_TIMER_TMU0];
    // 1600 ticks of 156.25 ns make 250 microseconds.
    EXPECT_EQ(t->expire, (sim_time{0, 250000000000000}));
    run_for(sim_time{0, 250000000000000});
    EXPECT_NE(tcr() & UNF, 0u);
    EXPECT_EQ(t->expire, (sim_time{0, 500000000000000}));
    EXPECT_EQ(tcnt(), 1599u);  // reloaded from TCOR
}

TEST_F(Sh3Tmu, CountIsExactWhileRunningAndFrozenWhileStopped)
{
    start(1000, 1000);
    EXPECT_EQ(tcnt(), 1000u);
    run_for(ticks(500));
    EXPECT_EQ(tcnt(), 500u);
    // A count in progress reads as already taken: 500.5 ticks after 1000 gives 499.
    run_for(sim_time{0, TICK / 2});  // mid-count
    EXPECT_EQ(tcnt(), 499u);
    stop();
    EXPECT_EQ(cpu.tmu.tcnt[0], 499u);
    EXPECT_TRUE(time_is_never(cpu.timers[SH3_TIMER_TMU0]->expire));
    run_for(ticks(300));
    EXPECT_EQ(tcnt(), 499u);
    const sim_time restart = scheduler_now(s);
    start(499, 1000);
    EXPECT_EQ(cpu.timers[SH3_TIMER_TMU0]->expire, time_add(restart, ticks(500)));
}

TEST_F(Sh3Tmu, CountWritesRestartARunningChannel)
{
    start(1000, 1000);
    run_for(ticks(10));
    write_upper(TCNT0, 20);
    EXPECT_EQ(tcnt(), 20u);
    EXPECT_EQ(cpu.timers[SH3_TIMER_TMU0]->expire, time_add(scheduler_now(s), ticks(21)));
}

TEST_F(Sh3Tmu, PrescalerChangeKeepsTheCount)
{
    start(1000, 1000);
    run_for(ticks(100));
    ASSERT_EQ(tcnt(), 900u);
    write_upper(TCR0, 1u << 16, 0xFFFF0000);  // prescaler 16
    EXPECT_EQ(tcnt(), 900u);
    // Prescaler 16 is four times slower than the 4 behind ticks(), so ten counts take 40 ticks.
    run_for(ticks(4 * 10));
    EXPECT_EQ(tcnt(), 890u);
}

TEST_F(Sh3Tmu, UnderflowRaisesTuniOnlyWithUnieAndTakesItByIpra)
{
    // Count 0 underflows after one tick and reloads 9, so the next underflow comes ten ticks
    // later.
    start(0, 9);  // UNIE clear
    run_for(ticks(1));
    EXPECT_NE(tcr() & UNF, 0u);
    EXPECT_EQ(cpu.pending[TUNI0], 0);

    write_upper(TCR0, UNIE << 16, 0xFFFF0000);  // clears UNF, sets UNIE
    regs.sr = 0;
    run_for(ticks(10));
    EXPECT_EQ(cpu.pending[TUNI0], 1);
    EXPECT_EQ(regs.m_test_irq, 0u);  // level 0 until IPRA is written
    write_upper(0xFFFFFEE0, 0x1000, 0x0000FFFF);
    EXPECT_EQ(regs.m_test_irq, 1u);

    write_upper(TCR0, (UNF | UNIE) << 16, 0xFFFF0000);  // still both set: stays pending
    EXPECT_EQ(cpu.pending[TUNI0], 1);
    write_upper(TCR0, UNIE << 16, 0xFFFF0000);  // the usual acknowledge
    EXPECT_EQ(cpu.pending[TUNI0], 0);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    EXPECT_EQ(regs.m_test_irq, 0u);
}

TEST_F(Sh3Tmu, ByteAccessesReachTheirRegister)
{
    write_upper(TCR0, 0x00050000, 0x00FF0000);  // low byte of TCR0
    EXPECT_EQ(cpu.tmu.tcr[0], 0x0005u);
    write_upper(TCOR0, 0xAB000000, 0xFF000000);
    // The untouched bytes keep the all-ones value the register held before.
    EXPECT_EQ(cpu.tmu.tcor[0], 0xABFFFFFFu);
    write_upper(0xFFFFFEB8, 0x01020304);  // TCPR2
    EXPECT_EQ(read_upper(0xFFFFFEB8), 0x01020304u);
}
