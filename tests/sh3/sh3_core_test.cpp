/*
 * Checks what the SH-3 core holds after a reset, which timers and default interrupt levels it
 * starts with, and how its clocks follow the mode pins. The first test reads `cpu` and `regs`
 * without resetting anything itself, so it depends on the state the fixture hands over. The clock
 * test has one body for all table rows: it writes the input clock and pins, calls sh3_clock_setup
 * and compares the results.
 */
#include "tests/sh3/sh3_fixture.h"

class Sh3Core : public Sh3Fixture {};

TEST_F(Sh3Core, ResetEntersTheBootState)
{
    EXPECT_EQ(regs.r[15], 0x0C001FF0u);  // the ROM's long word at 4
    EXPECT_EQ(regs.pc, 0xA0000000u);
    // MD, RB and BL (bits 30, 29 and 28) are set and IMASK (bits 4 to 7) is 15, so no maskable
    // interrupt gets in until the program clears BL and lowers IMASK.
    EXPECT_EQ(regs.sr, 0x700000F0u);
    EXPECT_EQ(regs.m_fpscr, 0x40001u);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    EXPECT_EQ(regs.m_test_irq, 0u);
    for (int s = 0; s < SH3_SOURCE_SLOTS; s++)
        EXPECT_EQ(cpu.pending[s], 0) << s;
    EXPECT_EQ(cpu.state, &cpu.regs);
    EXPECT_EQ(cpu.irl_level, 15);
    EXPECT_EQ(cpu.irl_spare[0], -1);
    for (int n = 0; n < 3; n++) {
        EXPECT_EQ(cpu.tmu.tcor[n], 0xFFFFFFFFu);
        EXPECT_EQ(cpu.tmu.tcnt[n], 0xFFFFFFFFu);
    }
}

TEST_F(Sh3Core, ResetClearsWhatTheProgramChanged)
{
    regs.r[3] = 7;
    regs.m_rbnk[1][2] = 9;
    cpu.pending[41] = 1;
    regs.m_pending_irq = 1;
    cpu.upper[100] = cpu.lower[100] = 5;
    // IPRC holds one 4-bit level per line with IRQ0 lowest, so this gives IRQ2 level 2. The 7
    // checked after the reset can therefore not be left over from this write.
    write_lower(0x04000014, 0x1234, 0xFFFF);  // IPRC
    sh3_reset(cpu);
    EXPECT_EQ(regs.r[3], 0u);
    EXPECT_EQ(regs.m_rbnk[1][2], 0u);
    EXPECT_EQ(cpu.pending[41], 0);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    EXPECT_EQ(cpu.upper[100], 0u);
    EXPECT_EQ(cpu.lower[100], 0u);
    EXPECT_EQ(cpu.iprc, 0u);
    EXPECT_EQ(level(41), 7);  // default IRQ2 level again
}

TEST_F(Sh3Core, TimersHaveTheirSlotsAndOnlyTheCalendarIsArmed)
{
    const int32_t ids[9] = {103, 104, 105, 106, 107, 108, 100, 101, 102};
    for (int slot = 0; slot < 9; slot++) {
        ASSERT_NE(cpu.timers[slot], nullptr);
        EXPECT_EQ(cpu.timers[slot]->id, ids[slot]) << slot;
        EXPECT_EQ(cpu.timers[slot]->user, &cpu);
        if (slot != SH3_TIMER_CALENDAR) {
            EXPECT_TRUE(time_is_never(cpu.timers[slot]->expire)) << slot;
        }
    }
    // The run below lasts 8000000000000000, just past this one expiry, so finding "never"
    // afterwards shows that the tick fired and was not set again.
    EXPECT_EQ(cpu.timers[SH3_TIMER_CALENDAR]->expire, (sim_time{0, 7812500000000000LL}));
    // On the SH-3 the calendar tick does nothing and does not re-arm.
    run_for(sim_time{0, 8000000000000000LL});
    EXPECT_TRUE(time_is_never(cpu.timers[SH3_TIMER_CALENDAR]->expire));
}

TEST_F(Sh3Core, DefaultPriorityWordsFollowTheSourceTable)
{
    // The low byte is 255 minus the source number and the byte above it is the level: source 42 at
    // level 4 ends in 0x04D5, as 255 - 42 = 0xD5. Where the upper halves agree, the larger word
    // has the higher level, then the lower source number.
    EXPECT_EQ(uint32_t(cpu.priority[0]), 0x030E00FFu);
    EXPECT_EQ(uint32_t(cpu.priority[23]), 0x010F10E8u);  // NMI, level 16
    EXPECT_EQ(uint32_t(cpu.priority[24]), 0x000D0FE7u);  // level 15
    EXPECT_EQ(uint32_t(cpu.priority[38]), 0x000D01D9u);  // level 1
    EXPECT_EQ(uint32_t(cpu.priority[39]), 0x000D0DD8u);  // IRQ0 level 13
    EXPECT_EQ(uint32_t(cpu.priority[42]), 0x000D04D5u);  // IRQ3 level 4
    EXPECT_EQ(uint32_t(cpu.priority[73]), 0x000D00B6u);
    EXPECT_EQ(cpu.priority[74], 0);
}

struct clock_case {
    int32_t input;
    int md0, md1, md2, md7;
    int32_t cpu, bus, peripheral, mode;
};

class Sh3Clock : public Sh3Fixture, public ::testing::WithParamInterface<clock_case> {};

TEST_P(Sh3Clock, ClocksFollowTheModePins)
{
    const clock_case& c = GetParam();
    cpu.input_clock = c.input;
    cpu.mode_pins[0] = c.md0;
    cpu.mode_pins[1] = c.md1;
    cpu.mode_pins[2] = c.md2;
    cpu.mode_pins[7] = c.md7;
    sh3_clock_setup(cpu);
    EXPECT_EQ(cpu.cpu_clock, c.cpu);
    EXPECT_EQ(cpu.bus_clock, c.bus);
    EXPECT_EQ(cpu.peripheral_clock, c.peripheral);
    EXPECT_EQ(cpu.clock_mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Sh3Clock,
    ::testing::Values(clock_case{102400000, 0, 0, 0, 1, 102400000, 25600000, 25600000, 0},  // the board
                      clock_case{0, 0, 0, 0, 1, 200000000, 100000000, 50000000, 0},         // no input clock
                      clock_case{60000000, 1, 0, 0, 0, 60000000, 10000000, 10000000, 1},
                      clock_case{60000000, 0, 1, 0, 0, 60000000, 20000000, 10000000, 1},
                      clock_case{60000000, 1, 0, 1, 0, 60000000, 30000000, 15000000, 1},
                      // modes 6 and 7 keep the board's clocks from the set-up
                      clock_case{60000000, 0, 1, 1, 1, 102400000, 25600000, 25600000, 0}));
