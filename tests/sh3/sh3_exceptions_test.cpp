/*
 * Follows an interrupt through the SH-3 core, from a line change or a source set directly, by way
 * of the pending flags and the level test, to the register state after entry. `pending` marks each
 * source, m_pending_irq counts the marked ones, and m_test_irq tells whether one of them can be
 * taken now. sh3_take_interrupt chooses the source and enters it. A test that writes sr directly
 * has to call sh3_irq_recheck afterwards, or m_test_irq would still reflect the old mask.
 */
#include "sh3/sh3_sources.h"
#include "tests/sh3/sh3_fixture.h"

namespace {

constexpr int IRQ2 = 41;
constexpr uint32_t INTEVT2 = 0x04000000;
constexpr uint32_t EXPEVT = 0xFFFFFFD4;
constexpr uint32_t INTEVT = 0xFFFFFFD8;

}  // namespace

class Sh3Exception : public Sh3Fixture {
protected:
    // The board's vblank: line 2 held until acknowledged, applied at once.
    void hold_line_2()
    {
        // The tests call this before set_sr: the state after a reset has BL set, so the cycle that
        // delivers the change cannot already take the interrupt.
        exec_queue_line_state(exec, 2, LINE_HOLD);
        run_cycles(1);
    }
    void set_sr(uint32_t sr)
    {
        regs.sr = sr;
        sh3_irq_recheck(cpu);
    }
};

TEST_F(Sh3Exception, Irq2IsTakenOnlyWithBlClearAndImaskBelowItsLevel)
{
    struct gate {
        uint32_t sr;
        bool taken;
    };
    const gate cases[] = {
        {0x100000F0, false},  // BL set
        {0x10000000, false},  // BL set, IMASK 0
        {0x00000070, false},  // IMASK 7 = IRQ2's default level
        {0x00000060, true},
    };
    for (const gate& c : cases) {
        // Starts each case afresh, since a refused one leaves IRQ2 pending.
        sh3_reset(cpu);
        hold_line_2();
        set_sr(c.sr);
        EXPECT_EQ(regs.m_test_irq, c.taken ? 1u : 0u) << std::hex << c.sr;
        sh3_take_interrupt(cpu);
        EXPECT_EQ(regs.pc == regs.vbr + 0x600, c.taken) << std::hex << c.sr;
        EXPECT_EQ(cpu.pending[IRQ2], c.taken ? 0 : 1) << std::hex << c.sr;
    }
}

TEST_F(Sh3Exception, EnteringIrq2WritesEventCodesSavesStateAndSwapsBanks)
{
    hold_line_2();
    regs.vbr = 0x0C000100;
    regs.pc = 0x0C000456;
    // With RB clear, r[0] to r[7] belong to bank 0 and m_rbnk[1] holds the other bank. Distinct
    // values show which set ends up where.
    for (int i = 0; i < 8; i++) {
        regs.r[i] = 0x100 + uint32_t(i);
        regs.m_rbnk[1][i] = 0x200 + uint32_t(i);
    }
    regs.r[15] = 0x0C001000;
    set_sr(0x00000301);  // RB clear, IMASK 0, M, Q, T
    ASSERT_EQ(regs.m_test_irq, 1u);

    sh3_take_interrupt(cpu);

    EXPECT_EQ(read_lower(INTEVT2), 0x640u);
    EXPECT_EQ(read_upper(EXPEVT), 0x300u);
    EXPECT_EQ(read_upper(INTEVT), 0x300u);  // (31 - level 7) x 32
    EXPECT_EQ(regs.m_spc, 0x0C000456u);
    EXPECT_EQ(regs.m_ssr, 0x00000301u);
    EXPECT_EQ(regs.m_sgr, 0x0C001000u);
    // The old bits 0x301 stay and 0x70000000, which is MD, RB and BL, is added; BL then keeps
    // further maskable interrupts out.
    EXPECT_EQ(regs.sr, 0x70000301u);
    EXPECT_EQ(regs.pc, 0x0C000700u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(regs.m_rbnk[0][i], 0x100 + uint32_t(i));
        EXPECT_EQ(regs.r[i], 0x200 + uint32_t(i));
    }
    EXPECT_EQ(cpu.exception_taken, 1);
    // The acknowledge released the held line, which cleared the source.
    EXPECT_EQ(exec.lines[2].state, LINE_CLEAR);
    EXPECT_EQ(cpu.line_state[2], 0);
    EXPECT_EQ(cpu.pending[IRQ2], 0);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    EXPECT_EQ(regs.m_test_irq, 0u);
}

TEST_F(Sh3Exception, EntryFromBankOneKeepsTheRegisters)
{
    hold_line_2();
    for (int i = 0; i < 8; i++)
        regs.r[i] = 0x300 + uint32_t(i);
    // RB is already set, so entry does not change banks and m_rbnk[0] keeps the zeros from the
    // reset.
    set_sr(SH3_SR_RB | SH3_SR_MD);
    sh3_take_interrupt(cpu);
    ASSERT_EQ(cpu.exception_taken, 1);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(regs.r[i], 0x300 + uint32_t(i));
        EXPECT_EQ(regs.m_rbnk[0][i], 0u);
    }
}

TEST_F(Sh3Exception, SleepingCpuIsMarkedWoken)
{
    hold_line_2();
    set_sr(0);
    regs.sleep_mode = 1;
    sh3_take_interrupt(cpu);
    EXPECT_EQ(regs.sleep_mode, 2);
}

TEST_F(Sh3Exception, LineChangesTrackTheSource)
{
    set_sr(0);
    sh4_set_irq_line(cpu, 2, 1);
    sh4_set_irq_line(cpu, 2, 1);  // no change: counted once
    EXPECT_EQ(regs.m_pending_irq, 1u);
    EXPECT_EQ(regs.m_test_irq, 1u);
    sh4_set_irq_line(cpu, 2, 0);
    EXPECT_EQ(cpu.pending[IRQ2], 0);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    EXPECT_EQ(regs.m_test_irq, 0u);
}

TEST_F(Sh3Exception, LinesOutsideIrq0To3AreIgnored)
{
    for (int32_t line : {-1, 4, 16, 31, 100})
        sh4_set_irq_line(cpu, line, 1);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    for (int8_t v : cpu.line_state)
        EXPECT_EQ(v, 0);
}

TEST_F(Sh3Exception, MaskedSourceWaitsUntilImaskDrops)
{
    set_sr(0x000000A0);  // IMASK 10
    sh4_set_irq_line(cpu, 2, 1);
    EXPECT_EQ(regs.m_test_irq, 0u);
    sh3_take_interrupt(cpu);
    EXPECT_EQ(cpu.exception_taken, 0);
    EXPECT_EQ(cpu.pending[IRQ2], 1);
    set_sr(0x00000060);
    EXPECT_EQ(regs.m_test_irq, 1u);
    sh3_take_interrupt(cpu);
    EXPECT_EQ(cpu.exception_taken, 1);
}

TEST_F(Sh3Exception, ChooserTakesTheHighestLevelThenTheLowerSource)
{
    struct choice {
        uint32_t iprc;
        uint32_t intevt2;
    };
    const choice cases[] = {
        {0x0053, 0x620},  // IRQ1 at 5 beats IRQ0 at 3
        {0x0055, 0x600},  // equal levels: IRQ0
        {0x0000, 0x600},  // written as 0: nothing is taken
    };
    for (const choice& c : cases) {
        sh3_reset(cpu);
        set_sr(0);
        // One 4-bit level per line: 0x0053 gives IRQ0 level 3 and IRQ1 level 5. This has to follow
        // the reset, which brings back the default levels.
        write_lower(0x04000014, c.iprc, 0xFFFF);
        sh4_set_irq_line(cpu, 0, 1);
        sh4_set_irq_line(cpu, 1, 1);
        sh3_take_interrupt(cpu);
        if (c.iprc == 0) {
            EXPECT_EQ(cpu.exception_taken, 0);
            continue;
        }
        EXPECT_EQ(read_lower(INTEVT2), c.intevt2) << std::hex << c.iprc;
    }
}

TEST_F(Sh3Exception, BlockedCpuTestsOnlyForNmi)
{
    set_sr(SH3_SR_BL);
    sh4_set_irq_line(cpu, 2, 1);
    EXPECT_EQ(regs.m_test_irq, 0u);
    // Sets the source directly, because raising the NMI line ends the process, as
    // NmiEndsTheProcess shows.
    sh3_exception_set(cpu, SH3_SOURCE_NMI);
    EXPECT_EQ(regs.m_test_irq, 1u);
}

TEST_F(Sh3Exception, DmaEndSourceIsClearedByBeingTaken)
{
    sh3_exception_set(cpu, SH3_SOURCE_DMTE0);
    sh3_exception_set(cpu, IRQ2);
    // Entered by hand, past the level and BL checks, so that only the clearing of the source is
    // tested; the count goes from 2 to 1.
    sh3_exception_enter(cpu, SH3_SOURCE_DMTE0, 0x600);
    EXPECT_EQ(cpu.pending[SH3_SOURCE_DMTE0], 0);
    EXPECT_EQ(regs.m_pending_irq, 1u);
    // IRQ2 stays pending until its device clears it.
    sh3_exception_enter(cpu, IRQ2, 0x600);
    EXPECT_EQ(cpu.pending[IRQ2], 1);
}

TEST_F(Sh3Exception, DmaEndIsNeverTakenWithoutALevel)
{
    // Even the lowest IMASK does not let it in: a level has to be above IMASK, and 0 is not above
    // 0.
    set_sr(0);
    sh3_exception_set(cpu, SH3_SOURCE_DMTE0);
    EXPECT_EQ(regs.m_test_irq, 0u);
    sh3_take_interrupt(cpu);
    EXPECT_EQ(cpu.exception_taken, 0);
}

using Sh3ExceptionDeathTest = Sh3Exception;

TEST_F(Sh3ExceptionDeathTest, NmiEndsTheProcess)
{
    // EXPECT_DEATH runs the call in a child process, and Eq demands that the whole error output
    // equal the text.
    EXPECT_DEATH(sh4_set_irq_line(cpu, SH3_LINE_NMI, 1), ::testing::Eq(fatal_text("SH3 NMI Unimplemented\n")));
}

TEST_F(Sh3ExceptionDeathTest, SourceWithoutEventCodeEndsTheProcess)
{
    set_sr(0);
    // Puts the source above IMASK 0 so that it is chosen and its event code looked up. The message
    // prints 43 in hexadecimal, as 2b.
    sh3_set_source_level(cpu, 43, 5);
    sh3_exception_set(cpu, 43);
    EXPECT_DEATH(sh3_take_interrupt(cpu),
                 ::testing::Eq(fatal_text("sh3_intevt2_exception_codes unpopulated for exception 2b\n")));
}
