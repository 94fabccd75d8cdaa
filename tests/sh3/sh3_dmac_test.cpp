/*
 * Drives the SH-3 DMA controller through its registers and checks RAM, channel state, timers and
 * interrupt sources. An auto-request transfer copies its data during the register write that
 * starts it, while TE, the cleared count and the end interrupt follow only after the cycles have
 * run. A start needs both DE in the channel's CHCR and DME in DMAOR, written in either order, and
 * TE, NMIF or an invalid address mode prevents it.
 */
#include "tests/sh3/sh3_fixture.h"

namespace {

constexpr uint32_t DMAOR = 0x04000060;
constexpr uint32_t DE = 0x1, TE = 0x2, IE = 0x4;
constexpr uint32_t AUTO = 0x400;      // RS 4
constexpr uint32_t EXTERNAL = 0x200;  // RS 2
constexpr uint32_t SM_INC = 0x1000, SM_DEC = 0x2000;
constexpr uint32_t DM_INC = 0x4000, DM_DEC = 0x8000;
constexpr uint32_t TS_BYTE = 0x00, TS_WORD = 0x08, TS_LONG = 0x10, TS_16 = 0x18;
constexpr uint32_t DME = 0x1, NMIF = 0x2, AE = 0x4;

// The channels lie 16 bytes apart with their four registers in a row: CHCR of channel 2 is at
// 0x04000020 + 32 + 12 = 0x0400004C.
uint32_t sar(int n) { return 0x04000020 + 16 * uint32_t(n); }
uint32_t dar(int n) { return sar(n) + 4; }
uint32_t dmatcr(int n) { return sar(n) + 8; }
uint32_t chcr(int n) { return sar(n) + 12; }

}  // namespace

class Sh3Dmac : public Sh3Fixture {
protected:
    void SetUp() override
    {
        Sh3Fixture::SetUp();
        // Seven is odd, so the pattern repeats only after 256 bytes and a copy from a nearby wrong
        // address shows. The destinations at 0x1000 and above lie just behind the pattern.
        for (uint32_t i = 0; i < 0x1000; i++)
            bus.ram[i] = uint8_t(i * 7 + 1);
    }
    void program(int n, uint32_t source, uint32_t destination, uint32_t count)
    {
        // Leaves CHCR to the caller, who writes it afterwards because setting DE there can start
        // the transfer at once.
        write_lower(sar(n), source);
        write_lower(dar(n), destination);
        write_lower(dmatcr(n), count);
    }
    // DMAOR sits in the upper 16 bits of its long word, hence the shift and the mask.
    void enable_controller(uint32_t dmaor = DME) { write_lower(DMAOR, dmaor << 16, 0xFFFF0000); }
    uint32_t chcr_value(int n) { return read_lower(chcr(n)); }
};

TEST_F(Sh3Dmac, AutoRequestCopiesAtOnceAndEndsAfter2NPlus1Cycles)
{
    enable_controller();
    program(0, 0xAC000000, 0xAC001000, 256);
    write_lower(chcr(0), DM_INC | SM_INC | AUTO | TS_LONG | IE | DE);
    for (uint32_t i = 0; i < 1024; i++)
        ASSERT_EQ(bus.ram[0x1000 + i], bus.ram[i]) << i;
    EXPECT_EQ(read_lower(sar(0)), 0xAC000000u);
    EXPECT_EQ(read_lower(dar(0)), 0xAC001000u);
    EXPECT_EQ(read_lower(dmatcr(0)), 256u);

    // 256 units end after 2 x 256 + 1 = 513 cycles, so 512 must show no change and one more must
    // complete the transfer.
    run_cycles(512);
    EXPECT_EQ(read_lower(dmatcr(0)), 256u);
    EXPECT_EQ(chcr_value(0) & TE, 0u);
    run_cycles(1);
    EXPECT_EQ(read_lower(dmatcr(0)), 0u);
    EXPECT_NE(chcr_value(0) & TE, 0u);
    EXPECT_EQ(cpu.dma_channel.active[0], 0);
    EXPECT_EQ(cpu.pending[SH3_SOURCE_DMTE0], 1);  // raised, though never taken on the SH-3

    // A byte write to another lane of CHCR keeps TE.
    write_lower(chcr(0), 0x00000400, 0x0000FF00);
    EXPECT_NE(chcr_value(0) & TE, 0u);
}

TEST_F(Sh3Dmac, AddressModesAndUnitSizes)
{
    struct mode_case {
        const char* name;
        uint32_t chcr;
        // Decrement steps before the access: a long read from 0x0C000010 takes bytes 12 to 15
        // first, then 8 to 11.
        uint32_t source, destination, count;
        uint32_t check_from;
        std::vector<uint32_t> expected;  // bytes from check_from on
    };
    // RAM byte i holds i * 7 + 1.
    auto b = [](uint32_t i) { return uint32_t(uint8_t(i * 7 + 1)); };
    // clang-format off
    const mode_case cases[] = {
        {"bytes", SM_INC | DM_INC | TS_BYTE, 0x0C000003, 0x0C001003, 3, 0x0C001003, {b(3), b(4), b(5)}},
        {"words rounded down", SM_INC | DM_INC | TS_WORD, 0x0C000003, 0x0C001001, 2, 0x0C001000, {b(2), b(3), b(4), b(5)}},
        {"source decrement reads below SAR first", SM_DEC | DM_INC | TS_LONG, 0x0C000010, 0x0C001000, 2,
         0x0C001000, {b(12), b(13), b(14), b(15), b(8), b(9), b(10), b(11)}},
        {"fixed destination takes each unit", SM_INC | TS_BYTE, 0x0C000000, 0x0C001000, 5, 0x0C001000, {b(4), 0}},
        {"destination decrement", SM_INC | DM_DEC | TS_WORD, 0x0C000000, 0x0C001004, 2, 0x0C001000, {b(2), b(3), b(0), b(1)}},
        {"16-byte units", SM_INC | DM_INC | TS_16, 0x0C000020, 0x0C001000, 2,
         0x0C001000, {b(32), b(33), b(34), b(35), b(36), b(37), b(38), b(39), b(40), b(41), b(42), b(43), b(44), b(45),
          b(46), b(47), b(48), b(49), b(50), b(51), b(52), b(53), b(54), b(55), b(56), b(57), b(58), b(59),
          b(60), b(61), b(62), b(63)}},
    };
    // clang-format on
    enable_controller();
    for (const mode_case& c : cases) {
        // Otherwise bytes left by the previous case could satisfy the next one.
        std::fill(bus.ram.begin() + 0x1000, bus.ram.end(), uint8_t(0));
        // No cycles are run between the cases, so channel 1 is still active from the one before;
        // clearing DE stops it before it is programmed anew.
        write_lower(chcr(1), 0);
        program(1, c.source, c.destination, c.count);
        write_lower(chcr(1), c.chcr | AUTO | DE);
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(bus.ram[c.check_from - RAM_BASE + i], c.expected[i]) << c.name << " byte " << i;
    }
}

TEST_F(Sh3Dmac, InvalidAddressModeStartsNothing)
{
    enable_controller();
    program(0, 0x0C000000, 0x0C001000, 4);
    // 0x3000 sets both source mode bits. RAM byte 0 holds 1, so even a single copied byte would
    // show.
    write_lower(chcr(0), 0x3000 | DM_INC | AUTO | TS_BYTE | DE);
    EXPECT_EQ(bus.ram[0x1000], 0u);
    EXPECT_EQ(cpu.dma_channel.active[0], 0);
}

TEST_F(Sh3Dmac, TeBlocksAStartUntilCleared)
{
    program(2, 0x0C000000, 0x0C001000, 1);
    // DE is set before the controller is enabled, so the attempt to start comes with the DMAOR
    // write and must fail on TE.
    write_lower(chcr(2), SM_INC | DM_INC | AUTO | TS_BYTE | TE | DE);
    enable_controller();
    EXPECT_EQ(bus.ram[0x1000], 0u);
    write_lower(chcr(2), SM_INC | DM_INC | AUTO | TS_BYTE | DE);
    EXPECT_EQ(bus.ram[0x1000], bus.ram[0]);
    EXPECT_EQ(cpu.dma_channel.active[2], 1);
}

TEST_F(Sh3Dmac, ClearingDeStopsTheChannelForGood)
{
    enable_controller();
    program(3, 0x0C000000, 0x0C001000, 16);
    write_lower(chcr(3), SM_INC | DM_INC | AUTO | TS_BYTE | IE | DE);
    write_lower(chcr(3), SM_INC | DM_INC | AUTO | TS_BYTE | IE);
    EXPECT_TRUE(time_is_never(cpu.timers[SH3_TIMER_DMA0 + 3]->expire));
    // 16 units would have ended after 2 x 16 + 1 = 33 cycles, so 100 are ample to show that the
    // end never comes.
    run_cycles(100);
    EXPECT_EQ(chcr_value(3) & TE, 0u);
    EXPECT_EQ(read_lower(dmatcr(3)), 16u);
    EXPECT_EQ(cpu.pending[SH3_SOURCE_DMTE0 + 3], 0);
}

TEST_F(Sh3Dmac, AeAndNmifCannotBeSetByAWriteAndBlockStarts)
{
    enable_controller(DME | AE | NMIF);
    EXPECT_EQ(read_lower(DMAOR) >> 16, DME);

    dmac_nmi_abort(cpu);
    EXPECT_EQ(read_lower(DMAOR) >> 16, DME | NMIF);
    program(0, 0x0C000000, 0x0C001000, 1);
    write_lower(chcr(0), SM_INC | DM_INC | AUTO | TS_BYTE | DE);
    EXPECT_EQ(bus.ram[0x1000], 0u);
    enable_controller(DME);  // writing 0 clears NMIF, and the channel starts
    EXPECT_EQ(read_lower(DMAOR) >> 16, DME);
    EXPECT_EQ(bus.ram[0x1000], bus.ram[0]);
}

TEST_F(Sh3Dmac, ExternalRequestIsAnnouncedThroughThePortTable)
{
    enable_controller();
    program(1, 0xAC000010, 0xAC000020, 0);
    write_lower(chcr(1), SM_INC | DM_INC | EXTERNAL | TS_WORD | DE);
    ASSERT_EQ(bus.port_writes.size(), 1u);
    EXPECT_EQ(bus.port_writes[0].port, SH3_PORT_DMA_REQUEST);
    EXPECT_EQ(bus.port_writes[0].width, 32);
    EXPECT_EQ(bus.port_writes[0].value, 1u | (2u << 16));
    EXPECT_EQ(cpu.dma_channel.active[1], 1);
    // The source loses its top three address bits, and a count written as 0 becomes 0x1000000
    // units.
    EXPECT_EQ(cpu.dma_channel.source[1], 0x0C000010);
    EXPECT_EQ(cpu.dma_channel.count[1], 0x1000000);
    EXPECT_EQ(cpu.dma_channel.unit_size[1], 2);

    // With DMAOR bit 15 set external requests are not announced.
    enable_controller(0);
    // With the controller off this write announces nothing, which leaves the DMAOR write with bit
    // 15 as the one under test.
    write_lower(chcr(2), SM_INC | DM_INC | EXTERNAL | TS_WORD | DE);
    enable_controller(DME | 0x8000);
    EXPECT_EQ(bus.port_writes.size(), 1u);
}
