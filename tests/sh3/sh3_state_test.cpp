#include <functional>

#include "tests/sh3/sh3_fixture.h"
#include "tests/state_digest.h"

class Sh3State : public Sh3Fixture {
protected:
    // A CPU that has been running: registers, a held interrupt, written
    // priority registers, a running timer channel and on-chip words.
    void make_busy()
    {
        regs.sr = 0x000000F1;
        regs.r[4] = 0xDEADBEEF;
        regs.m_fr[3] = 0x3F800000;
        regs.sleep_mode = 1;
        sh4_set_irq_line(cpu, 2, 1);
        sh3_onchip_write_lower(cpu, 5, 0x4321, 0xFFFF);     // IPRC
        sh3_onchip_write_upper(cpu, 3000, 0x9876, 0xFFFF);  // IPRA
        sh3_onchip_write_upper(cpu, 2982, 500, 0xFFFFFFFF);
        sh3_onchip_write_upper(cpu, 2980, 0x100, 0xFF00);  // start TMU 0
        cpu.exception_taken = 1;
        cpu.m_m[1234] = 0x55AA55AA;
        cpu.upper[17] = 0x01020304;
        cpu.lower[4095] = 0x0A0B0C0D;
        cpu.dma_channel.count[2] = 77;
        cpu.nmi_line_state = -3;
        cpu.mmu_enabled = 0;
    }
    state_stream save()
    {
        state_stream out;
        sh3_state_write(cpu, out);
        return out;
    }
    bool load(const state_stream& data)
    {
        state_reader r = state_reader_over(data.data(), data.size());
        sh3_state_read(cpu, r);
        return !r.failed && r.pos == data.size();
    }
};

TEST_F(Sh3State, SectionHasItsSizeAndRoundTrips)
{
    make_busy();
    const state_stream saved = save();
    ASSERT_EQ(saved.size(), SH3_STATE_SIZE);
    sh3_reset(cpu);
    ASSERT_NE(save(), saved);
    ASSERT_TRUE(load(saved));
    EXPECT_EQ(save(), saved);
    EXPECT_EQ(regs.r[4], 0xDEADBEEFu);
    EXPECT_EQ(cpu.exception_taken, 1);
    EXPECT_EQ(cpu.nmi_line_state, -3);
    EXPECT_EQ(cpu.lower[4095], 0x0A0B0C0Du);
}

// The section of a fixed busy CPU, recorded when the layout was fixed: a
// change to what the writer puts out, or to what the reader takes back,
// changes these bytes.
TEST_F(Sh3State, SectionMatchesTheRecordedBytes)
{
    make_busy();
    for (uint32_t i = 0; i < SH3_M_WORDS; i += 7)
        cpu.m_m[i] = i * 0x9E3779B1u;
    for (uint32_t i = 0; i < SH3_LOWER_WORDS; i += 5)
        cpu.lower[i] = i * 0x85EBCA6Bu;
    for (int c = 0; c < 4; c++) {
        cpu.dma_channel.source[c] = 0x0C000000 + 0x100 * c;
        cpu.dma_channel.unit_size[c] = 1 << c;
    }
    cpu.irl_spare[1] = 0x1234;
    cpu.clock_spare[2] = -5;
    run_cycles(5000);
    // Registers the scenario leaves alike get values of their own, so that
    // two fields trading places changes the bytes.
    cpu.tmu.tocr = 1;
    cpu.tmu.tcpr2 = 0x7654321;
    for (int c = 0; c < 4; c++) {
        cpu.dmac.sar[c] = 0x0C100000 + uint32_t(c);
        cpu.dmac.dar[c] = 0x0C200000 + uint32_t(c);
        cpu.dmac.chcr[c] = 0x10 + uint32_t(c);
        cpu.dmac.dmatcr[c] = 0x20 + uint32_t(c);
        cpu.dma_channel.source_mode[c] = 1;
        cpu.dma_channel.destination_mode[c] = 2;
        cpu.dma_channel.request_source[c] = 3;
    }
    cpu.dmac.dmaor = 0x8001;
    cpu.refresh_base = 99;
    const state_digest recorded{95949, 0xb3df7f3c18466cebull};
    const state_stream saved = save();
    EXPECT_EQ(digest_of(saved), recorded);

    sh3_reset(cpu);
    ASSERT_TRUE(load(saved));
    EXPECT_EQ(digest_of(save()), recorded);
}

TEST_F(Sh3State, ItemsLieWhereTheLayoutPutsThem)
{
    make_busy();
    const state_stream saved = save();
    auto word = [&](size_t at) {
        return uint32_t(saved[at]) | uint32_t(saved[at + 1]) << 8 | uint32_t(saved[at + 2]) << 16
               | uint32_t(saved[at + 3]) << 24;
    };
    EXPECT_EQ(word(4 * 9), 0xDEADBEEFu);             // R4 in S_
    EXPECT_EQ(word(388 + 512 + 4 * 41), 1u);         // pending IRQ2
    EXPECT_EQ(word(1429 + 4 * 1234), 0x55AA55AAu);   // m_m
    EXPECT_EQ(word(66965 + 4 * 12), 0x9876u);        // IPRA
    EXPECT_EQ(word(67093), 0xFFFFFFFDu);             // NMI line state, sign-extended
    EXPECT_EQ(word(67093 + 4 * 5), 102400000u);      // CPU clock
    EXPECT_EQ(word(67149 + 4 * (3 * 4 + 2)), 77u);   // dma count of channel 2
    EXPECT_EQ(word(67277 + 4 * 17), 0x01020304u);    // upper area
    EXPECT_EQ(word(79565 + 4 * 4095), 0x0A0B0C0Du);  // lower area
}

TEST_F(Sh3State, TruncatedSectionFailsAndZeroFillsTheRest)
{
    make_busy();
    state_stream saved = save();
    saved.resize(1429 + 1000);  // cut inside m_m
    EXPECT_FALSE(load(saved));
    EXPECT_EQ(regs.r[4], 0xDEADBEEFu);  // read before the cut
    EXPECT_EQ(cpu.upper[17], 0u);
    EXPECT_EQ(cpu.lower[4095], 0u);
    EXPECT_EQ(cpu.peripheral_clock, 0);
}

TEST_F(Sh3State, CraftedSectionsFailTheLoad)
{
    struct crafted {
        const char* name;
        std::function<void(sh3_core&)> change;
    };
    // clang-format off
    const crafted cases[] = {
        {"pending flag not 0 or 1", [](sh3_core& c) { c.pending[41] = 2; }},
        {"pending on a source the SH-3 never raises",
         [](sh3_core& c) { c.pending[5] = 1; c.regs.m_pending_irq++; }},
        {"pending past the sources", [](sh3_core& c) { c.pending[100] = 1; c.regs.m_pending_irq++; }},
        {"pending count", [](sh3_core& c) { c.regs.m_pending_irq = 7; }},
        {"priority word", [](sh3_core& c) { c.priority[10] ^= 0x100; }},
        {"IRQ level not from IPRC", [](sh3_core& c) { c.iprc = 0x1111; }},
        {"TUNI level not from IPRA", [](sh3_core& c) { c.ipra = 0; }},
        {"clock", [](sh3_core& c) { c.peripheral_clock = 1; }},
        {"clock mode", [](sh3_core& c) { c.clock_mode = 1; }},
        {"FPU PR copy not 0 or 1", [](sh3_core& c) { c.regs.m_fpu_pr = 3; }},
        {"FPU PR copy disagrees with FPSCR", [](sh3_core& c) { c.regs.m_fpu_pr ^= 1; }},
        {"FPU SZ copy disagrees with FPSCR", [](sh3_core& c) { c.regs.m_fpscr ^= 0x100000; }},
        {"FPSCR above its 22 bits", [](sh3_core& c) { c.regs.m_fpscr |= 0x400000; }},
    };
    // clang-format on
    make_busy();
    const state_stream good = save();
    for (const crafted& c : cases) {
        ASSERT_TRUE(load(good)) << c.name;
        c.change(cpu);
        EXPECT_FALSE(load(save())) << c.name;
    }
}

TEST_F(Sh3State, ArmedRefreshTimerFailsTheLoad)
{
    // The board's timer list is read before the CPU's section.
    const state_stream good = save();
    timer_adjust(cpu.timers[SH3_TIMER_REFRESH], sim_time{0, 1000}, 0, never_time);
    EXPECT_FALSE(load(good));
}

TEST_F(Sh3State, IrqLevelsMayKeepTheirDefaultsOrComeFromAZeroIprc)
{
    ASSERT_TRUE(load(save()));  // never written: defaults with IPRC 0
    sh3_onchip_write_lower(cpu, 5, 0, 0xFFFF);
    ASSERT_EQ(level(41), 0);
    EXPECT_TRUE(load(save()));  // written as 0: all IRQ levels 0
}
