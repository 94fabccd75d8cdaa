/*
 * Exercises the SH-3's on-chip registers as 32-bit words in two address ranges, the upper words
 * from 0xFFFFD000 and the lower words from 0x04000000. A test writes through the fixture with an
 * address, a value and often a byte-lane mask, then looks at what reads back and at what the write
 * did to core fields, interrupt levels, timers or ports. Steps within a test build on each other,
 * since later expectations count on earlier writes. The death tests at the end require the process
 * to stop with an exact message.
 */
#include "tests/sh3/sh3_fixture.h"

namespace {

constexpr uint32_t TOCR_TSTR = 0xFFFFFE90;
constexpr uint32_t ICR0_IPRA = 0xFFFFFEE0;
constexpr uint32_t IRR = 0x04000004;
constexpr uint32_t PINTER_IPRC = 0x04000014;

}  // namespace

class Sh3Onchip : public Sh3Fixture {};

TEST_F(Sh3Onchip, TocrAndTstrShareAWordByLane)
{
    // TOCR sits in bits 31-24 and TSTR in bits 15-8, so each write carries the mask of one lane
    // and must leave the other register alone.
    write_upper(TOCR_TSTR, 0x5A000000, 0xFF000000);
    write_upper(TOCR_TSTR, 0x00000200, 0x0000FF00);  // start channel 1
    EXPECT_EQ(cpu.tmu.tocr, 0x5Au);
    EXPECT_EQ(cpu.tmu.tstr, 0x02u);
    EXPECT_EQ(read_upper(TOCR_TSTR, 0x0000FF00), 0x00000200u);
    EXPECT_EQ(read_upper(TOCR_TSTR, 0xFF000000), 0x5A000000u);
    EXPECT_FALSE(time_is_never(cpu.timers[SH3_TIMER_TMU0 + 1]->expire));
}

TEST_F(Sh3Onchip, FixedAndStoredUpperWords)
{
    EXPECT_EQ(read_upper(0xFFFFFE88), 0x84000000u);
    write_upper(0xFFFFFE88, 0x12345678);
    EXPECT_EQ(read_upper(0xFFFFFE88), 0x84000000u);
    write_upper(0xFFFFFFD0, 0x000000AB);  // TRA
    EXPECT_EQ(read_upper(0xFFFFFFD0), 0xABu);
    // Only the byte under the mask is stored: 0x11223344 & 0x00FF0000 leaves 0x00220000, and the
    // other three bytes stay 0.
    write_upper(0xFFFFD000, 0x11223344, 0x00FF0000);
    EXPECT_EQ(read_upper(0xFFFFD000), 0x00220000u);
    // Indices past the area are ignored.
    sh3_onchip_write_upper(cpu, SH3_UPPER_WORDS, 1, 0xFFFFFFFF);
    EXPECT_EQ(sh3_onchip_read_upper(cpu, SH3_UPPER_WORDS + 5, 0xFFFFFFFF), 0u);
}

TEST_F(Sh3Onchip, IpraSetsTimerUnitLevelsAndIcr0IsStored)
{
    write_upper(ICR0_IPRA, 0xCAFE5678);
    EXPECT_EQ(read_upper(ICR0_IPRA), 0xCAFE5678u);
    EXPECT_EQ(cpu.ipra, 0x5678u);
    // The nibbles of 0x5678 are handed out from the top: source 56 gets 5, 57 gets 6, 58 and 59
    // share 7, and 60 to 62 share 8.
    const int32_t expected[7] = {5, 6, 7, 7, 8, 8, 8};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(level(56 + i), expected[i]) << 56 + i;
    EXPECT_EQ(uint32_t(cpu.priority[56]) & ~0xFF00u, 0x000D00C7u);  // the rest keeps its default
    // A write to ICR0 alone leaves IPRA.
    write_upper(ICR0_IPRA, 0x00000000, 0xFFFF0000);
    EXPECT_EQ(read_upper(ICR0_IPRA), 0x00005678u);
}

TEST_F(Sh3Onchip, IprcSetsIrqLevels)
{
    // Source 39 + n takes nibble n of IPRC, so 0x00F0 gives source 40 level 15 and the others 0.
    // The word itself reads as 0, which is why the merged value is checked in cpu.iprc.
    write_lower(PINTER_IPRC, 0x000000F0, 0x0000FFFF);
    EXPECT_EQ(level(39), 0);
    EXPECT_EQ(level(40), 15);
    EXPECT_EQ(level(41), 0);
    EXPECT_EQ(level(42), 0);
    EXPECT_EQ(read_lower(PINTER_IPRC), 0u);
    write_lower(PINTER_IPRC, 0x00003000, 0x0000FF00);  // byte write merges with IPRC
    EXPECT_EQ(cpu.iprc, 0x30F0u);
    EXPECT_EQ(level(42), 3);
    EXPECT_EQ(level(40), 15);
}

TEST_F(Sh3Onchip, IrrWriteOfZeroClearsIrq)
{
    regs.sr = 0;
    sh4_set_irq_line(cpu, 2, 1);
    write_lower(IRR, 0xFF000000, 0xFF000000);  // ones change nothing
    EXPECT_EQ(cpu.pending[41], 1);
    EXPECT_EQ(read_lower(IRR, 0xFF000000), 0xFF000000u);
    // IRQ2 was the only pending source, so clearing it must also bring the pending count and
    // m_test_irq back to 0.
    write_lower(IRR, 0xFB000000, 0xFF000000);  // bit 26 = IRQ2 written 0
    EXPECT_EQ(cpu.pending[41], 0);
    EXPECT_EQ(regs.m_pending_irq, 0u);
    EXPECT_EQ(regs.m_test_irq, 0u);
}

TEST_F(Sh3Onchip, LowerWordsWithoutRegistersReadZero)
{
    // The word index is the offset divided by 4, so 0x04000008 lands in lower[2]. The value is
    // kept there although a read gives 0.
    write_lower(0x04000008, 0x12345678);
    EXPECT_EQ(cpu.lower[2], 0x12345678u);
    EXPECT_EQ(read_lower(0x04000008), 0u);
    EXPECT_EQ(read_lower(0x04000200), 0u);
    write_lower(0x04000000, 0x640);
    EXPECT_EQ(read_lower(0x04000000), 0x640u);
    // The memory map sends the whole range here; indices past the area are ignored.
    sh3_onchip_write_lower(cpu, 0x100000, 1, 0xFFFFFFFF);
    EXPECT_EQ(sh3_onchip_read_lower(cpu, 0x100000, 0xFFFFFFFF), 0u);
}

TEST_F(Sh3Onchip, MaskGatedLowerWords)
{
    struct gated {
        uint32_t address;
        uint32_t mask;
        bool readable;
    };
    // The mask decides whether the read answers, not which bytes it returns: a readable case gives
    // the whole 0xA1B2C3D4 even under 0xFF000000.
    const gated cases[] = {
        {0x04000150, 0xFF000000, true}, {0x04000150, 0x0000FF00, true},  {0x04000150, 0x00FF00FF, false},
        {0x04000158, 0x00FF0000, true}, {0x04000158, 0x000000FF, false}, {0x04000158, 0x0000FF00, true},
        {0x0400015C, 0x000000FF, true}, {0x0400015C, 0x00FF0000, false}, {0x0400015C, 0xFF000000, true},
    };
    for (const gated& c : cases) {
        write_lower(c.address, 0xA1B2C3D4);
        EXPECT_EQ(read_lower(c.address, c.mask), c.readable ? 0xA1B2C3D4u : 0u)
            << std::hex << c.address << " " << c.mask;
    }
}

TEST_F(Sh3Onchip, PortDataRegistersReachThePortTable)
{
    bus.port_values[0x80] = 0x12;
    bus.port_values[0x88] = 0x34;
    bus.port_values[0xD0] = 0x56;
    // A port's byte is the high byte of its halfword. A full-word read consults port 0x80 alone;
    // port 0x88 answers when the mask selects the low half.
    EXPECT_EQ(read_lower(0x04000120), 0x12000000u);
    EXPECT_EQ(bus.port_reads, std::vector<uint32_t>{0x80});
    EXPECT_EQ(read_lower(0x04000120, 0x0000FFFF), 0x00003400u);  // the halfword at 0x04000122
    EXPECT_EQ(read_lower(0x04000120, 0), 0u);
    EXPECT_EQ(read_lower(0x04000134), 0x56000000u);
    EXPECT_EQ(read_lower(0x04000134, 0x0000FFFF), 0u);

    // Unlike a full-word read, a full-word write reaches both ports of the word.
    write_lower(0x04000124, 0xAB00CD00);  // ports 0x90 and 0x98
    ASSERT_EQ(bus.port_writes.size(), 2u);
    EXPECT_EQ(bus.port_writes[0].port, 0x90u);
    EXPECT_EQ(bus.port_writes[0].value, 0xABu);
    EXPECT_EQ(bus.port_writes[1].port, 0x98u);
    EXPECT_EQ(bus.port_writes[1].value, 0xCDu);
    write_lower(0x04000134, 0xFFFFFFFF);  // port L: stored only
    EXPECT_EQ(bus.port_writes.size(), 2u);
}

using Sh3OnchipDeathTest = Sh3Onchip;

TEST_F(Sh3OnchipDeathTest, UnusedBitsEndTheProcessWithTheirMessage)
{
    // The messages print the pc without its top three bits, so 0xAC001234 appears as 0c001234. Eq
    // compares the whole error output, so any extra text fails too.
    regs.pc = 0xAC001234;
    EXPECT_DEATH(read_upper(TOCR_TSTR, 0xFFFFFFFF),
                 ::testing::Eq(fatal_text("SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n")));
    EXPECT_DEATH(read_upper(TOCR_TSTR, 0x0000FFFF),
                 ::testing::Eq(fatal_text("SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n")));
    EXPECT_DEATH(write_upper(TOCR_TSTR, 0, 0x00FF0000),
                 ::testing::Eq(fatal_text("SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n")));
    EXPECT_DEATH(read_lower(IRR, 0x00FF00FF),
                 ::testing::Eq(fatal_text("':maincpu' (0c001234): unmapped internal read from 04000004 mask "
                                          "00ff00ff (IRR0/1 unused bits)\n")));
    EXPECT_DEATH(write_lower(IRR, 0x12345678, 0xFFFFFFFF),
                 ::testing::Eq(fatal_text("':maincpu' (0c001234): unmapped internal write to 04000004 = "
                                          "12345678 & ffffffff (IRR0/1 unused bits)\n")));
}

TEST_F(Sh3OnchipDeathTest, Sh4OnlyRoutinesEndTheProcess)
{
    EXPECT_DEATH(sh4_refresh_timer_recompute(cpu),
                 ::testing::Eq(fatal_text("sh4_refresh_timer_recompute uses m_m[] with SH3\n")));
    EXPECT_DEATH(sh4_refresh_timer_callback(&cpu, 0),
                 ::testing::Eq(fatal_text("sh4_refresh_timer_callback uses m_m[] with SH3\n")));
    EXPECT_DEATH(increment_rtc_time(cpu), ::testing::Eq(fatal_text("increment_rtc_time uses m_m[] with SH3\n")));
    EXPECT_DEATH(sh4_set_frt_input(cpu, 1), ::testing::Eq(fatal_text("sh4_set_frt_input uses m_m[] with SH3\n")));
    EXPECT_DEATH(sh4_dma_ddt(cpu), ::testing::Eq(fatal_text("sh4_dma_ddt uses m_m[] with SH3\n")));
}
