// The EP1C12 blitter: registers at 0x18000000, command lists copied from
// main RAM into a private copy and run on a worker thread (or inline), the
// busy-time model behind register 0x10, the 8192 x 4096 video memory with
// its map of dirty 32 x 32 tiles, the FPGA configuration port and the copy
// of the visible screen.
//
// Threads: the emulation thread calls everything here; the worker runs
// ep1c12_run_list. While a list is in flight (blit_in_flight) the emulation
// thread leaves the list copy, video memory, clip and the latched run_*
// fields alone until it has waited (ep1c12_wait_idle, which the start
// register, the screen copy and the state writer and reader do first).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "blitter/pixel_bitmap.h"
#include "core/zero_memory.h"

struct run_options;
struct scheduler;
struct sim_timer;

inline constexpr int32_t EP1C12_VRAM_WIDTH = 8192;
inline constexpr int32_t EP1C12_VRAM_HEIGHT = 4096;
inline constexpr uint64_t EP1C12_VRAM_BYTES = uint64_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT * 4;  // 128 MB
inline constexpr int32_t EP1C12_TILE_SIZE = 32;
inline constexpr int32_t EP1C12_TILE_COUNT = (8192 / 32) * (4096 / 32);  // 32,768
inline constexpr int32_t EP1C12_BUSY_TIMER_ID = 200;
inline constexpr uint32_t EP1C12_CONFIG_BITS = 2323240;
inline constexpr uint32_t EP1C12_CONFIG_BYTES = 290405;

// Everything of the device that ep1c12_init returns to zero: all but the
// worker.
struct ep1c12_fields {
    uint8_t (*dip_read)(void* user) = nullptr;  // register 0x50
    void* dip_read_user = nullptr;
    std::vector<uint8_t> dirty_tiles;    // (y >> 5) * 256 + (x >> 5); 1 = may differ from rewind base
    std::vector<uint8_t> written_tiles;  // same numbering; 0 = all zero, 1 = may hold a non-zero pixel
    const uint16_t* main_ram = nullptr;  // live main RAM (emulated-memory layout)
    uint32_t list_addr = 0;              // register 0x08
    int32_t scroll_x = 0;                // register 0x14
    int32_t scroll_y = 0;                // register 0x18
    int32_t clip_x = 0;                  // register 0x40
    int32_t clip_y = 0;                  // register 0x44
    std::unique_ptr<pixel_bitmap> vram;  // 8192 x 4096, pitch 8192
    clip_rect clip;                      // the window the draw kernels obey
    const uint16_t* list_ram = nullptr;  // what lists are read from: ram_copy
    uint64_t ram_size = 0;               // bytes of ram_copy (0x1000000)
    uint64_t ram_mask = 0;               // applied to every list address (0xFFFFFF)
    uint32_t run_addr = 0;               // latched by the start of the list in flight
    int32_t run_clip_x = 0;
    int32_t run_clip_y = 0;
    zero_table<uint16_t> ram_copy;  // private copy of main RAM: the words of every list started
    uint8_t blit_in_flight = 0;
    sim_timer* busy_timer = nullptr;  // id 200, owned by the scheduler
    uint32_t busy = 0;
    uint64_t busy_ns = 0;
    uint16_t cheap_count = 0;
    std::vector<uint8_t> config_bits;  // FPGA configuration bit n in byte n >> 3
    uint32_t config_count = 0;
    uint8_t config_last = 0;
    int32_t fpga_revision = 0;  // -1, or 0-3 once the stream is complete
};

struct ep1c12_device : ep1c12_fields {
    // The worker thread's record. pending and stop change only under the
    // mutex, each change followed by a notify of all waiters (the one
    // condition variable carries both directions).
    struct blit_worker {
        std::mutex mutex;
        std::condition_variable cond;
        std::thread thread;
        uint8_t pending = 0;  // a handed-over list waits or runs
        uint8_t stop = 0;     // the thread must end
        ep1c12_device* device = nullptr;
        uint8_t threaded = 0;  // 0: lists run inline on the emulation thread
    };

    ep1c12_device() = default;
    ~ep1c12_device();  // stops the worker
    ep1c12_device(const ep1c12_device&) = delete;
    ep1c12_device& operator=(const ep1c12_device&) = delete;

    std::unique_ptr<blit_worker> worker;
};

// Stops any worker, releases every buffer and sets every field to zero.
void ep1c12_init(ep1c12_device& device);
// After dip_read, dip_read_user, ram_size and ram_mask are set: stops any
// worker, allocates video memory, the list copy, the dirty map and the
// configuration buffer, creates the busy timer and starts a worker thread
// unless options.blit_thread is off. A thread that cannot be started is
// logged and lists then run inline.
void ep1c12_start(ep1c12_device& device, scheduler& s, const run_options& options);
// Points list_ram at the list copy and clears busy.
void ep1c12_reset(ep1c12_device& device);
// Builds a new worker record (after stopping any old one) and starts its
// thread when `threaded`, else leaves it inline, as ep1c12_start describes.
void ep1c12_start_worker(ep1c12_device& device, bool threaded);
// Stops and joins the worker (a running list is finished, a pending one is
// dropped) and frees its record; clears blit_in_flight.
void ep1c12_stop_worker(ep1c12_device& device);

uint32_t ep1c12_reg_read(ep1c12_device& device, uint32_t index);
void ep1c12_reg_write(ep1c12_device& device, uint32_t index, uint32_t data, uint32_t mask);

uint8_t ep1c12_config_read();
void ep1c12_config_write(ep1c12_device& device, uint64_t value, uint64_t mask);

// Waits for the list in flight, then fills area of out (clamped to out) with
// video memory from the scroll position, wrapping in both axes.
void ep1c12_screen_copy(ep1c12_device& device, pixel_bitmap* out, const clip_rect* area);

void ep1c12_wait_idle(ep1c12_device& device);
// The start command: copies the list into the private copy, arms the busy
// timer, marks dirty tiles and hands the list over (or runs it inline).
void ep1c12_blit_start(ep1c12_device& device);
// The start's last step: sets blit_in_flight and wakes the worker, or runs
// the list at once without one.
void ep1c12_hand_over(ep1c12_device& device);
// Executes the list at run_addr into video memory.
void ep1c12_run_list(ep1c12_device& device);
void ep1c12_mark_list_dirty(ep1c12_device& device);
// Marks the tiles of the inclusive area (clamped to video memory) as dirty
// and written. Whatever writes video memory marks what it writes: the state
// writer and reader pass over tiles never written, which hold only zeros.
void ep1c12_mark_dirty(ep1c12_device& device, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// busy_timer's callback.
void ep1c12_busy_done(void* user, int32_t param);

// The body of the worker thread.
void blit_worker_loop(ep1c12_device::blit_worker& worker);
