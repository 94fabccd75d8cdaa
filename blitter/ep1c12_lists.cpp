// The three walks of a command list: the start's copy with its busy
// estimate, the dirty pre-pass and execution.
#include <algorithm>

#include "blitter/busy_model.h"
#include "blitter/draw_command.h"
#include "blitter/ep1c12_device.h"
#include "blitter/list_walk.h"
#include "core/bus_word.h"
#include "core/scheduler.h"

namespace {

constexpr clip_rect whole_vram{0, EP1C12_VRAM_WIDTH - 1, 0, EP1C12_VRAM_HEIGHT - 1};
constexpr uint32_t VRAM_PIXELS = uint32_t(EP1C12_VRAM_WIDTH) * uint32_t(EP1C12_VRAM_HEIGHT);

// The drawing window: the 320 x 240 screen at the clip origin with a margin
// of 32 on every side, in wrapping 32-bit arithmetic.
clip_rect window_at(int32_t x, int32_t y)
{
    // Unsigned addition wraps where signed overflow would be undefined. A clip origin of 100 gives
    // columns 68 to 451.
    auto offset = [](int32_t v, uint32_t by) { return int32_t(uint32_t(v) + by); };
    return {offset(x, uint32_t(-32)), offset(x, 351), offset(y, uint32_t(-32)), offset(y, 271)};
}

// A non-zero operand selects the window at the latched clip origin, so a register write after the
// start does not move the window of a running list.
clip_rect clip_choice(const ep1c12_device& d, uint16_t operand)
{
    return operand ? window_at(d.run_clip_x, d.run_clip_y) : whole_vram;
}

// 16-bit pixel: bit 15 opaque, red 10-14, green 5-9, blue 0-4.
uint32_t expand_pixel(uint32_t p)
{
    // Each five-bit colour lands in the top of its byte with the low three bits zero, and the
    // opaque bit moves to bit 29: 0xFFFF becomes 0x20F8F8F8.
    return ((p << 14) & 0x20000000u) | ((p << 9) & 0xF80000u) | ((p << 6) & 0xF800u) | ((p << 3) & 0xF8u);
}

sim_time nanoseconds(uint64_t ns)
{
    // Whole seconds, then the rest in units of 10^-18 s: 1,500,000,000 ns becomes 1 and
    // 500,000,000,000,000,000.
    return sim_time{int32_t(ns / 1000000000u), int64_t(ns % 1000000000u) * 1000000000};
}

}  // namespace

// Needs the previous list finished, since it overwrites the copy, the clip and the run_* fields.
// One walk copies the list and estimates its time, a second marks the tiles, and only then is the
// list handed over.
void ep1c12_blit_start(ep1c12_device& d)
{
    d.run_clip_x = d.clip_x;
    d.run_clip_y = d.clip_y;
    d.clip = window_at(d.run_clip_x, d.run_clip_y);

    // Every word the walk reads goes into the private copy as well, so the
    // copy holds the whole list: commands, pixel words and the end word.
    const uint16_t* from = d.main_ram;
    uint16_t* to = d.ram_copy.data();
    const uint64_t mask = d.ram_mask;
    auto copy_word = [&](uint32_t address) {
        const uint16_t word = bus_read16(from, uint32_t(address & mask));
        bus_write16(to, uint32_t(address & mask), word);
        return word;
    };
    blit_busy_estimate estimate{0, d.cheap_count};
    blit_walk_list(d.list_addr, copy_word, [&](blit_command command, uint32_t a) {
        switch (command) {
        case blit_command::upload: {
            for (uint32_t k = 1; k < 4; ++k)  // unused, but part of the list
                copy_word(a + 2 * k);
            const blit_upload_geometry g = blit_read_upload(copy_word, a);
            const uint32_t pixels = g.width * g.height;
            for (uint32_t i = 0; i < pixels; ++i)
                copy_word(a + 16 + 2 * i);
            busy_add_upload(estimate, g.width, g.height);
            break;
        }
        case blit_command::clip:
            d.clip = clip_choice(d, copy_word(a + 2));
            busy_add_cheap(estimate, 2);
            break;
        case blit_command::draw: {
            uint16_t words[BLIT_DRAW_WORDS];
            for (uint32_t k = 0; k < BLIT_DRAW_WORDS; ++k)
                words[k] = copy_word(a + 2 * k);
            busy_add_draw(estimate, words, d.clip);
            break;
        }
        }
    });
    d.cheap_count = estimate.cheap_count;
    d.busy_ns = busy_total_ns(estimate.ns);
    // Busy follows the modelled time, not the worker: ep1c12_busy_done clears it when the timer
    // fires, whether or not the list has been drawn by then.
    d.busy = 1;
    if (d.busy_timer)
        timer_adjust(d.busy_timer, nanoseconds(d.busy_ns), 0, never_time);

    d.run_addr = d.list_addr;
    // Walks the finished copy from run_addr, so it comes after both are set. Execution itself
    // marks no tiles.
    ep1c12_mark_list_dirty(d);
    ep1c12_hand_over(d);
}

void ep1c12_run_list(ep1c12_device& d)
{
    // The start's walk left d.clip as the list's last clip command set it, so the window is set
    // again.
    d.clip = window_at(d.run_clip_x, d.run_clip_y);
    const uint16_t* ram = d.list_ram;
    const uint64_t mask = d.ram_mask;
    auto read = [&](uint32_t address) { return bus_read16(ram, uint32_t(address & mask)); };
    uint32_t* vram = d.vram->pixels;
    blit_walk_list(d.run_addr, read, [&](blit_command command, uint32_t a) {
        switch (command) {
        case blit_command::upload: {
            const blit_upload_geometry g = blit_read_upload(read, a);
            // Rows past column 8191 go on at column 0 of the next row;
            // nothing past the last row is written.
            uint32_t source = a + 16;
            for (uint32_t i = 0; i < g.height; ++i) {
                // An upload at x 8190, y 0 with width 4 writes indices 8190 to 8193; the last two
                // are columns 0 and 1 of row 1.
                const uint32_t row = (g.y + i) * uint32_t(EP1C12_VRAM_WIDTH) + g.x;
                for (uint32_t j = 0; j < g.width; ++j, source += 2)
                    if (row + j < VRAM_PIXELS)
                        vram[row + j] = expand_pixel(read(source));
            }
            break;
        }
        case blit_command::clip: d.clip = clip_choice(d, read(a + 2)); break;
        case blit_command::draw: {
            // A local copy, because the walk keeps its own place and the advance made by
            // ep1c12_draw_command is dropped.
            uint32_t position = a;
            ep1c12_draw_command(d, position);
            break;
        }
        }
    });
}

void ep1c12_mark_list_dirty(ep1c12_device& d)
{
    clip_rect bounds = window_at(d.run_clip_x, d.run_clip_y);
    const uint16_t* ram = d.list_ram;
    const uint64_t mask = d.ram_mask;
    auto read = [&](uint32_t address) { return bus_read16(ram, uint32_t(address & mask)); };
    blit_walk_list(d.run_addr, read, [&](blit_command command, uint32_t a) {
        switch (command) {
        case blit_command::upload: {
            const blit_upload_geometry g = blit_read_upload(read, a);
            const int32_t x = int32_t(g.x), y = int32_t(g.y);
            const int32_t w = int32_t(g.width), h = int32_t(g.height);
            // The last row can spill too, so row y + h is marked as well: height 2 at y 10 may
            // reach row 12.
            if (x + w > EP1C12_VRAM_WIDTH)  // its rows run on into the next
                ep1c12_mark_dirty(d, 0, y, EP1C12_VRAM_WIDTH - 1, y + h);
            else
                ep1c12_mark_dirty(d, x, y, x + w - 1, y + h - 1);
            break;
        }
        case blit_command::clip: bounds = clip_choice(d, read(a + 2)); break;
        case blit_command::draw: {
            // These are words 4 to 7. The sizes stay as stored, one less than the real size, so dx
            // + w is the last column. A draw outside the bounds gives a reversed range, which
            // ep1c12_mark_dirty ignores.
            const int32_t dx = int16_t(read(a + 8)), dy = int16_t(read(a + 10));
            const int32_t w = read(a + 12) & 0x1FFF, h = read(a + 14) & 0xFFF;
            ep1c12_mark_dirty(d, std::max(dx, bounds.min_x), std::max(dy, bounds.min_y), std::min(dx + w, bounds.max_x),
                              std::min(dy + h, bounds.max_y));
            break;
        }
        }
    });
}

void ep1c12_mark_dirty(ep1c12_device& d, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, EP1C12_VRAM_WIDTH - 1);
    y1 = std::min(y1, EP1C12_VRAM_HEIGHT - 1);
    // Before ep1c12_start has sized the two maps there is nothing to mark.
    if (x1 < x0 || y1 < y0 || d.dirty_tiles.empty())
        return;
    // The map has 256 tiles to a row. Columns 30 to 33 touch tiles 0 and 1, so the fill length is
    // 1 - 0 + 1 = 2.
    for (int32_t ty = y0 >> 5; ty <= y1 >> 5; ++ty) {
        std::fill_n(d.dirty_tiles.begin() + ty * 256 + (x0 >> 5), (x1 >> 5) - (x0 >> 5) + 1, uint8_t(1));
        std::fill_n(d.written_tiles.begin() + ty * 256 + (x0 >> 5), (x1 >> 5) - (x0 >> 5) + 1, uint8_t(1));
    }
}
