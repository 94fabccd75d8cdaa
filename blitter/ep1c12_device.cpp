// Blitter life cycle, registers, FPGA configuration port and screen copy.
#include "blitter/ep1c12_device.h"

#include <algorithm>

#include "core/run_options.h"
#include "core/scheduler.h"

namespace {

// Registers are indexed by 32-bit word: each value is a byte offset divided by 4, so 0x50 becomes
// index 20.
enum : uint32_t {
    REG_START = 0x04 / 4,
    REG_LIST_ADDR = 0x08 / 4,
    REG_STATUS = 0x10 / 4,
    REG_SCROLL_X = 0x14 / 4,
    REG_SCROLL_Y = 0x18 / 4,
    REG_ONES_A = 0x24 / 4,
    REG_ONES_B = 0x28 / 4,
    REG_CLIP_X = 0x40 / 4,
    REG_CLIP_Y = 0x44 / 4,
    REG_DIP = 0x50 / 4,
};

// Takes the bits set in mask from data and keeps the rest: 0x12345678 written with 0xAABBCCDD
// under mask 0xFFFF becomes 0x1234CCDD.
template <typename T>
void store_masked(T& reg, uint32_t data, uint32_t mask)
{
    reg = T((data & mask) | (uint32_t(reg) & ~mask));
}

// Maps the signed byte sum of the configuration stream to a revision; a sum not listed gives -1.
int32_t revision_of(int8_t sum)
{
    switch (sum) {
    case 3: return 0;
    case 62: return 1;
    case -7: return 2;
    case -31: return 3;
    default: return -1;
    }
}

}  // namespace

// The thread must be joined while the fields it uses still exist; destroying a joinable
// std::thread would also end the program.
ep1c12_device::~ep1c12_device() { ep1c12_stop_worker(*this); }

void ep1c12_init(ep1c12_device& d)
{
    ep1c12_stop_worker(d);
    // Only the base part is assigned, which leaves out the worker record. The worker is stopped
    // first because the assignment frees the buffers it draws with.
    static_cast<ep1c12_fields&>(d) = {};
}

void ep1c12_start(ep1c12_device& d, scheduler& s, const run_options& options)
{
    ep1c12_stop_worker(d);  // before any buffer it may use is replaced
    // Freed before the new one is allocated, so the two 128 MB bitmaps are not held together.
    d.vram.reset();
    d.vram = std::make_unique<pixel_bitmap>(EP1C12_VRAM_WIDTH, EP1C12_VRAM_HEIGHT, page_grain::huge);
    d.ram_copy = zero_table<uint16_t>(size_t(d.ram_size / 2));
    d.clip = {0, EP1C12_VRAM_WIDTH - 1, 0, EP1C12_VRAM_HEIGHT - 1};
    d.dirty_tiles.assign(size_t(EP1C12_TILE_COUNT), 0);
    d.written_tiles.assign(size_t(EP1C12_TILE_COUNT), 0);
    d.busy_timer = timer_alloc(s, ep1c12_busy_done, &d, EP1C12_BUSY_TIMER_ID);
    timer_adjust(d.busy_timer, never_time, 0, never_time);
    d.config_count = 0;
    d.config_bits.assign(EP1C12_CONFIG_BYTES, 0);
    d.config_last = 0;
    d.fpga_revision = -1;
    ep1c12_start_worker(d, options.blit_thread);
}

// Must follow ep1c12_start, which replaces ram_copy but does not set list_ram, the pointer that
// execution and the dirty pre-pass read through.
void ep1c12_reset(ep1c12_device& d)
{
    d.list_ram = d.ram_copy.data();
    d.busy = 0;
}

void ep1c12_busy_done(void* user, int32_t) { static_cast<ep1c12_device*>(user)->busy = 0; }

uint32_t ep1c12_reg_read(ep1c12_device& d, uint32_t index)
{
    switch (index) {
    case REG_STATUS: return d.busy ? 0 : 0x10;
    case REG_ONES_A:
    case REG_ONES_B: return 0xFFFFFFFF;
    case REG_DIP: return d.dip_read ? d.dip_read(d.dip_read_user) : 0;
    default: return 0;
    }
}

void ep1c12_reg_write(ep1c12_device& d, uint32_t index, uint32_t data, uint32_t mask)
{
    switch (index) {
    case REG_START:
        if ((mask & 0xFF) && (data & 1)) {
            // A list still in flight reads the copy and the latched fields that the next start
            // overwrites, so it has to finish first.
            ep1c12_wait_idle(d);
            ep1c12_blit_start(d);
        }
        break;
    case REG_LIST_ADDR: store_masked(d.list_addr, data, mask); break;
    case REG_SCROLL_X: store_masked(d.scroll_x, data, mask); break;
    case REG_SCROLL_Y: store_masked(d.scroll_y, data, mask); break;
    case REG_CLIP_X: store_masked(d.clip_x, data, mask); break;
    case REG_CLIP_Y: store_masked(d.clip_y, data, mask); break;
    default: break;
    }
}

uint8_t ep1c12_config_read() { return 0xFF; }

void ep1c12_config_write(ep1c12_device& d, uint64_t value, uint64_t mask)
{
    if (!(mask & 0xFF))
        return;
    const uint8_t v = uint8_t(value);
    const bool selected = v & 0x08, clock = v & 0x10, data = v & 0x20;
    // A bit is taken only on a rising clock edge while selected. Bit n goes to byte n >> 3, lowest
    // bit first: bit 10 sets 0x04 in byte 1.
    if (selected && clock && !(d.config_last & 0x10)) {
        if (d.config_count < EP1C12_CONFIG_BITS && data && !d.config_bits.empty())
            d.config_bits[d.config_count >> 3] |= uint8_t(1u << (d.config_count & 7));
        ++d.config_count;
    }
    d.config_last = v;
    // Bits past the full count are counted but not stored, so the revision found here stays when
    // more are clocked in.
    if (d.config_count == EP1C12_CONFIG_BITS) {
        uint8_t sum = 0;
        for (uint8_t byte : d.config_bits)
            sum = uint8_t(sum + byte);
        d.fpga_revision = revision_of(int8_t(sum));
    }
}

void ep1c12_screen_copy(ep1c12_device& d, pixel_bitmap* out, const clip_rect* area)
{
    ep1c12_wait_idle(d);
    const pixel_bitmap& vram = *d.vram;
    const int32_t min_x = std::max(area->min_x, 0), max_x = std::min(area->max_x, out->width - 1);
    const int32_t min_y = std::max(area->min_y, 0), max_y = std::min(area->max_y, out->height - 1);
    // Both sizes are powers of two: masking a 32-bit sum is the modulo,
    // negative scroll positions included.
    const uint32_t column_mask = uint32_t(vram.width) - 1, row_mask = uint32_t(vram.height) - 1;
    for (int32_t y = min_y; y <= max_y; ++y) {
        // A scroll_y of -1 puts row 4095 at the top and row 0 below it.
        const uint32_t* row =
            vram.pixels + size_t((uint32_t(d.scroll_y) + uint32_t(y)) & row_mask) * size_t(vram.pitch);
        uint32_t* to = out->pixels + size_t(y) * size_t(out->pitch);
        for (int32_t x = min_x; x <= max_x; ++x)
            to[x] = row[(uint32_t(d.scroll_x) + uint32_t(x)) & column_mask];
    }
}
