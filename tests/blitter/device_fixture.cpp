/*
 * Sets up a blitter with its own scheduler and 16 MB of main RAM, and writes the command lists it
 * runs. A test fills the rig's ram through list_writer, starts the list with register writes, then
 * reads video memory through pixel and moves time on with run_until. The device keeps a raw
 * pointer into ram, so the vector must not be resized while the rig lives. A random list depends
 * only on its seed and count, so a failing one can be made again.
 */
#include "device_fixture.h"

#include <algorithm>
#include <random>

#include "core/bus_word.h"

blitter_rig::blitter_rig(const run_options& options) : options(options), ram(0x1000000 / 8, 0)
{
    scheduler_init(sched);
    ep1c12_init(dev);
    dev.ram_size = 0x1000000;
    dev.ram_mask = TEST_RAM_MASK;
    ep1c12_start(dev, sched, options);
    ep1c12_reset(dev);
    dev.main_ram = reinterpret_cast<const uint16_t*>(ram.data());
    ep1c12_reset(dev);
}

namespace {

// Unlinking comes before freeing so that the scheduler keeps no pointer to a freed timer; the null
// pointer makes a second call do nothing.
void free_busy_timer(blitter_rig& rig)
{
    if (rig.dev.busy_timer) {
        scheduler_unlink_timer(rig.sched, rig.dev.busy_timer);
        timer_free(rig.dev.busy_timer);
        rig.dev.busy_timer = nullptr;
    }
}

}  // namespace

// The worker stops first, before the timer is freed and before ram and dev are destroyed.
blitter_rig::~blitter_rig()
{
    ep1c12_stop_worker(dev);
    free_busy_timer(*this);
}

void blitter_rig::set_up_again()
{
    free_busy_timer(*this);
    ep1c12_start(dev, sched, options);
    ep1c12_reset(dev);
}

// The address goes first because the write to 0x04 starts the list; with lists_inline the list
// runs inside that write.
void blitter_rig::start_list(uint32_t address)
{
    ep1c12_reg_write(dev, 0x08 / 4, address, 0xFFFFFFFF);
    ep1c12_reg_write(dev, 0x04 / 4, 1, 0xFFFFFFFF);
}

// No range check: x must be 0 to 8191 and y 0 to 4095. Tiles are 32 x 32 with 256 to a row, so
// pixel(100, 2000) marks 62 * 256 + 3 = 15875, even for a read.
uint32_t& blitter_rig::pixel(int32_t x, int32_t y)
{
    dev.written_tiles[size_t(y >> 5) * 256 + size_t(x >> 5)] = 1;  // may be written through the reference
    return dev.vram->pixels[size_t(y) * 8192 + size_t(x)];
}

void blitter_rig::run_until(sim_time t)
{
    sched.base_time = t;
    scheduler_fire_timers(sched);
}

list_writer& list_writer::word(uint16_t w)
{
    bus_write16(ram.data(), uint32_t(address & TEST_RAM_MASK), w);
    address += 2;
    return *this;
}

list_writer& list_writer::upload(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                 const std::vector<uint16_t>& pixels)
{
    word(0x2000).word(0).word(0).word(0);
    word(uint16_t(x)).word(uint16_t(y)).word(uint16_t(width - 1)).word(uint16_t(height - 1));
    for (uint16_t p : pixels)
        word(p);
    return *this;
}

list_writer& list_writer::clip(uint16_t operand) { return word(0xC000).word(operand); }

list_writer& list_writer::draw(const uint16_t (&w)[10])
{
    for (uint16_t v : w)
        word(v);
    return *this;
}

// Overwrites all ten words, so changes to w[1] or the tint words must come after the call. A
// negative position keeps its low 16 bits: -60 becomes 0xFFC4.
void draw_words(uint16_t (&w)[10], uint16_t w0, uint32_t src_x, uint32_t src_y, int32_t dst_x, int32_t dst_y,
                uint32_t width, uint32_t height)
{
    const uint16_t neutral_red = 32 << 2, neutral_green_blue = (32 << 10) | (32 << 2);
    const uint16_t words[10] = {w0,
                                0,
                                uint16_t(src_x),
                                uint16_t(src_y),
                                uint16_t(dst_x),
                                uint16_t(dst_y),
                                uint16_t(width - 1),
                                uint16_t(height - 1),
                                neutral_red,
                                neutral_green_blue};
    std::copy(words, words + 10, w);
}

uint32_t write_random_list(std::vector<uint64_t>& ram, uint32_t address, uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    // Each draw from rng is a statement of its own, in a fixed order, so the
    // list is the same whatever order a compiler gives operands and arguments.
    auto pick = [&](int32_t limit) {  // near 0, the middle or the far edge
        // For limit 8192 the result lies in -60 to 139, 4096 to 4295 or 8052 to 8251, so some
        // positions fall off either edge.
        const int32_t zones[] = {-60, limit / 2, limit - 140};
        const int32_t zone = zones[rng() % 3];
        return zone + int32_t(rng() % 200);
    };
    list_writer list(ram, address);
    for (int i = 0; i < count; ++i) {
        const uint32_t kind = rng() % 8;
        if (kind < 2) {
            const uint32_t w = 1 + rng() % 48, h = 1 + rng() % 12;
            std::vector<uint16_t> pixels(w * h);
            for (uint16_t& p : pixels)
                p = uint16_t(rng());
            const uint32_t y = uint32_t(std::max(0, pick(4096))) & 0xFFF;
            const uint32_t x = uint32_t(std::max(0, pick(8192))) & 0x1FFF;
            list.upload(x, y, w, h, pixels);
        } else if (kind == 2) {
            list.clip(uint16_t(rng() % 2));
        } else {
            uint16_t w[10];
            const uint32_t height = 1 + rng() % 64;
            const uint32_t width = 1 + rng() % 64;
            const int32_t dst_y = pick(4096);
            const int32_t dst_x = pick(8192);
            const uint32_t src_y = uint32_t(std::max(0, pick(4096)));
            const uint32_t src_x = uint32_t(std::max(0, pick(8192)));
            const uint16_t w0 = uint16_t(0x1000 | (rng() & 0xFFF));
            draw_words(w, w0, src_x, src_y, dst_x, dst_y, width, height);
            w[1] = uint16_t(rng());
            if (rng() % 2) {
                w[8] = uint16_t(rng());
                w[9] = uint16_t(rng());
            }
            list.draw(w);
        }
    }
    list.end();
    return list.address;
}
