// Registers, the start condition, the busy timer and the busy model, and the
// FPGA configuration port.
#include <gtest/gtest.h>

#include "blitter/busy_model.h"
#include "device_fixture.h"

namespace {

uint8_t dip_byte(void* user) { return *static_cast<uint8_t*>(user); }

// None of the written registers reads back its value, so the device fields are checked directly.
// 0x10 reads 0x10 while idle, and 0x50 goes through the dip_read callback.
TEST(BlitterRegisters, ReadsAndWritesFollowTheOffsetTable)
{
    blitter_rig rig(lists_inline());
    uint8_t dip = 0x5A;
    rig.dev.dip_read = dip_byte;
    rig.dev.dip_read_user = &dip;
    for (uint32_t offset : {0x08u, 0x14u, 0x18u, 0x40u, 0x44u, 0x0Cu, 0x54u})
        ep1c12_reg_write(rig.dev, offset / 4, 0x12345678, 0xFFFFFFFF);

    struct row {
        uint32_t offset, value;
    } reads[] = {{0x04, 0},          {0x08, 0}, {0x0C, 0}, {0x10, 0x10}, {0x14, 0}, {0x18, 0},  {0x24, 0xFFFFFFFF},
                 {0x28, 0xFFFFFFFF}, {0x40, 0}, {0x44, 0}, {0x50, 0x5A}, {0x54, 0}, {0x1000, 0}};
    for (const row& r : reads)
        EXPECT_EQ(ep1c12_reg_read(rig.dev, r.offset / 4), r.value) << std::hex << r.offset;

    EXPECT_EQ(rig.dev.list_addr, 0x12345678u);
    EXPECT_EQ(rig.dev.scroll_x, 0x12345678);
    EXPECT_EQ(rig.dev.scroll_y, 0x12345678);
    EXPECT_EQ(rig.dev.clip_x, 0x12345678);
    EXPECT_EQ(rig.dev.clip_y, 0x12345678);
    // Bits outside the mask keep their old value: the top half becomes 0xAAAA and 0x5678 stays.
    ep1c12_reg_write(rig.dev, 0x14 / 4, 0xAAAABBBB, 0xFFFF0000);
    EXPECT_EQ(uint32_t(rig.dev.scroll_x), 0xAAAA5678u);
}

// Any bit in the mask's low byte will do, even one that doesn't cover data bit 0: mask 0x80 with
// data 1 starts the list.
TEST(BlitterRegisters, StartNeedsTheLowMaskByteAndDataBitZero)
{
    struct row {
        uint32_t data, mask;
        bool starts;
    } cases[] = {{1, 0xFFFFFFFF, true},     {1, 0xFFFFFF00, false}, {0, 0xFFFFFFFF, false},
                 {0xFFFFFFFE, 0xFF, false}, {1, 0x80, true},        {0xFF01, 0x02, true}};
    for (const row& c : cases) {
        // A new rig for each case, because busy stays set after a start until the timer fires.
        blitter_rig rig(lists_inline());
        list_writer(rig.ram, 0x100).end();
        ep1c12_reg_write(rig.dev, 0x08 / 4, 0x100, 0xFFFFFFFF);
        ep1c12_reg_write(rig.dev, 0x04 / 4, c.data, c.mask);
        EXPECT_EQ(rig.dev.busy != 0, c.starts) << std::hex << c.data << " " << c.mask;
    }
}

TEST(BlitterRegisters, StatusReadsBusyUntilTimer200Fires)
{
    blitter_rig rig(lists_inline());
    ASSERT_NE(rig.dev.busy_timer, nullptr);
    EXPECT_EQ(rig.dev.busy_timer->id, 200);
    list_writer(rig.ram, 0x200).end();
    rig.start_list(0x200);
    EXPECT_EQ(rig.dev.busy_ns, 0u);
    EXPECT_EQ(ep1c12_reg_read(rig.dev, 0x10 / 4), 0u);
    // Even a list that costs nothing reads as busy until the timers run.
    rig.run_until(sim_time{0, 0});
    EXPECT_EQ(ep1c12_reg_read(rig.dev, 0x10 / 4), 0x10u);

    uint16_t w[10];
    draw_words(w, 0x1000, 0, 0, 32, 32, 16, 16);  // 3,133 ns
    list_writer(rig.ram, 0x300).draw(w).end();
    rig.start_list(0x300);
    EXPECT_EQ(rig.dev.busy_ns, 3133u);
    // The second field counts attoseconds, 1,000,000,000 to the nanosecond. The timer must still
    // wait at 3132 ns and fire at exactly 3133.
    rig.run_until(sim_time{0, 3132 * 1000000000LL});
    EXPECT_EQ(ep1c12_reg_read(rig.dev, 0x10 / 4), 0u);
    rig.run_until(sim_time{0, 3133 * 1000000000LL});
    EXPECT_EQ(ep1c12_reg_read(rig.dev, 0x10 / 4), 0x10u);
}

TEST(BusyModel, CheapCommandsAndUploads)
{
    blit_busy_estimate e;
    // Each call adds 2 to the count; at 64 the count drops by 64 and 700 ns are charged.
    for (int i = 1; i <= 32; ++i) {
        busy_add_cheap(e, 2);
        EXPECT_EQ(e.ns, i < 32 ? 0u : 700u) << i;
    }
    EXPECT_EQ(e.cheap_count, 0);

    const clip_rect whole{0, 8191, 0, 4095};
    uint16_t invisible[10];
    // Row 5000 lies outside the clip, so the draw adds 20 to the cheap count instead of a time of
    // its own: four make 80, which charges 700 ns and leaves 16.
    draw_words(invisible, 0x1000, 0, 0, 0, 5000, 16, 16);
    blit_busy_estimate f;
    for (int i = 1; i <= 4; ++i) {
        busy_add_draw(f, invisible, whole);
        EXPECT_EQ(f.ns, i < 4 ? 0u : 700u) << i;
    }
    EXPECT_EQ(f.cheap_count, 16);
    // An upload clears the leftover cheap count without charging for it: the 80 ns added are its
    // own cost.
    busy_add_upload(f, 1, 1);
    EXPECT_EQ(f.ns, 780u);
    EXPECT_EQ(f.cheap_count, 0);
    blit_busy_estimate g;
    busy_add_upload(g, 2, 1);
    EXPECT_EQ(g.ns, 100u);

    EXPECT_EQ(busy_total_ns(63599), 63599u);
    EXPECT_EQ(busy_total_ns(63600), 65760u);
}

// Costs are multiples of 13 ns: 3133 is 13 * 241. A source 20 columns into a 32-column block
// crosses into the next one and costs 13 * 6 = 78 more.
TEST(BusyModel, DrawCosts)
{
    const clip_rect whole{0, 8191, 0, 4095};
    const clip_rect window_at_0{-32, 351, -32, 271};
    struct row {
        const char* what;
        uint32_t src_x;
        int32_t dst_x, dst_y;
        clip_rect clip;
        uint64_t ns;
        uint16_t cheap_after;
    } cases[] = {
        {"aligned 16x16", 64, 32, 64, whole, 3133, 0},
        {"source x offset 20", 84, 32, 64, whole, 3211, 0},
        // Columns 100-115: destination spans straddle no 32-column line but
        // 4-pixel groups start at 100: w4 = 16.
        {"window from column -32", 0, 100, 0, window_at_0, 13 * (12 + 6 + 31 + 128 + 64), 0},
        {"negative column counts as invisible", 0, -8, 0, whole, 0, 20 + 5},
    };
    for (const row& c : cases) {
        uint16_t w[10];
        draw_words(w, 0x1000, c.src_x, 0, c.dst_x, c.dst_y, 16, 16);
        // The count starts at 5 to show what a draw does to it: a visible one clears it without a
        // charge, an invisible one adds 20.
        blit_busy_estimate e{0, 5};
        busy_add_draw(e, w, c.clip);
        EXPECT_EQ(e.ns, c.ns) << c.what;
        EXPECT_EQ(e.cheap_count, c.cheap_after) << c.what;
    }
}

// Each clip counts 2 and the end word nothing; the device keeps the sum between lists.
TEST(BusyModel, CheapCountCarriesFromListToList)
{
    blitter_rig rig(lists_inline());
    list_writer(rig.ram, 0x400).clip(0).clip(0).end();
    rig.start_list(0x400);
    EXPECT_EQ(rig.dev.cheap_count, 4);
    rig.start_list(0x400);
    EXPECT_EQ(rig.dev.cheap_count, 8);
}

// 0x08 is select, 0x10 the clock and 0x20 the data. A bit is taken when the clock goes from low to
// high with select set, and bytes fill from bit 0 up; a zero bit still moves the count.
TEST(ConfigPort, CollectsBitsOnRisingClockWhileSelected)
{
    blitter_rig rig(lists_inline());
    ep1c12_device& d = rig.dev;
    EXPECT_EQ(ep1c12_config_read(), 0xFF);
    EXPECT_EQ(d.fpga_revision, -1);
    auto write = [&](uint8_t v) { ep1c12_config_write(d, v, 0xFF); };
    write(0x08 | 0x20);         // select and data, clock low
    write(0x08 | 0x10 | 0x20);  // rising edge: bit 0 set
    write(0x08 | 0x10 | 0x20);  // clock still high: nothing
    write(0x10);                // falling
    write(0x10 | 0x20);         // no select, clock high: nothing (no edge)
    write(0x00);
    write(0x10 | 0x20);  // rising without select: nothing
    write(0x08);
    write(0x08 | 0x10);  // rising, data 0: counts bit 1
    EXPECT_EQ(d.config_count, 2u);
    EXPECT_EQ(d.config_bits[0], 0x01);
    ep1c12_config_write(d, 0x00, 0xFF00);  // low mask byte zero: no change at all
    EXPECT_EQ(d.config_last, 0x18);

    // Jump to the last bit: the sum of all bytes gives the revision.
    d.config_bits.assign(EP1C12_CONFIG_BYTES, 0);
    d.config_bits[100] = 62;
    // Setting the count saves clocking in the whole configuration. The final bit sent is 0, so the
    // byte sum stays 62.
    d.config_count = EP1C12_CONFIG_BITS - 1;
    write(0x08);
    write(0x08 | 0x10);
    EXPECT_EQ(d.config_count, EP1C12_CONFIG_BITS);
    EXPECT_EQ(d.fpga_revision, 1);
    struct row {
        uint8_t sum;
        int32_t revision;
    } sums[] = {{3, 0}, {62, 1}, {uint8_t(-7), 2}, {uint8_t(-31), 3}, {4, -1}};
    // As bytes, -7 is 249 and -31 is 225. A sum of 4 matches no revision and gives -1.
    for (const row& r : sums) {
        d.config_bits[100] = r.sum;
        write(0x00);  // any write with a mask byte works it out again
        EXPECT_EQ(d.fpga_revision, r.revision) << int(r.sum);
    }
    write(0x08);
    write(0x08 | 0x10);  // past the end: only counts
    EXPECT_EQ(d.config_count, EP1C12_CONFIG_BITS + 1);
    EXPECT_EQ(d.fpga_revision, -1);
}

}  // namespace
