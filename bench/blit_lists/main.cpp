// Frames of typical command lists per host second, on the worker thread and
// inline: each frame a list of 3,000 sprites of 16x16 to 64x64 (a quarter
// plain copies, the rest blends of mixed modes, some tinted) drawn from a
// sprite sheet into the screen window, started through the registers and
// waited for as vblank does. Run by hand:
//   build/rel/bench/blit_lists/bench_blit_lists
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "blitter/ep1c12_device.h"
#include "core/bus_word.h"
#include "core/run_options.h"
#include "core/scheduler.h"

namespace {

constexpr uint64_t RAM_MASK = 0xFFFFFF;
constexpr int SPRITES = 3000;
constexpr int LISTS = 4;  // distinct frames, cycled
constexpr double SECONDS = 2.0;

void put(std::vector<uint64_t>& ram, uint32_t& address, uint16_t word)
{
    bus_write16(ram.data(), uint32_t(address & RAM_MASK), word);
    address += 2;
}

// One frame's list at address: a clip back to the window, then the sprites.
void write_frame(std::vector<uint64_t>& ram, uint32_t address, uint32_t seed)
{
    std::mt19937 rng(seed);
    const uint16_t sizes[] = {16, 32, 48, 64};
    put(ram, address, 0xC000);
    put(ram, address, 1);
    for (int i = 0; i < SPRITES; ++i) {
        const uint16_t w = sizes[rng() % 4], h = sizes[rng() % 4];
        uint16_t w0 = 0x1100;  // transparent
        if (rng() % 4)
            w0 |= uint16_t(0x0200 | ((rng() % 7) << 4) | (rng() % 7));  // blend, modes 0-6
        if (rng() % 2)
            w0 |= 0x0800;
        const bool tinted = rng() % 4 == 0;
        const uint16_t words[10] = {
            w0,
            uint16_t(((rng() % 32) << 11) | ((rng() % 32) << 3)),
            uint16_t((rng() % 32) * 64),
            uint16_t(3072 + (rng() % 16) * 64),
            uint16_t(int16_t(int(rng() % 384) - 32 + 1000)),
            uint16_t(int16_t(int(rng() % 304) - 32 + 500)),
            uint16_t(w - 1),
            uint16_t(h - 1),
            uint16_t(tinted ? (rng() % 64) << 2 : 32 << 2),
            uint16_t(tinted ? ((rng() % 64) << 10) | ((rng() % 64) << 2) : (32 << 10) | (32 << 2)),
        };
        for (uint16_t word : words)
            put(ram, address, word);
    }
    put(ram, address, 0);
}

struct result {
    double frames_per_second;
    double start_ms;  // emulation-thread time in the start write, per frame
};

result measure(bool threaded)
{
    run_options options;
    options.blit_thread = threaded;
    scheduler sched;
    scheduler_init(sched);
    std::vector<uint64_t> ram(0x1000000 / 8, 0);
    ep1c12_device dev;
    dev.ram_size = 0x1000000;
    dev.ram_mask = RAM_MASK;
    ep1c12_start(dev, sched, options);
    ep1c12_reset(dev);
    dev.main_ram = reinterpret_cast<const uint16_t*>(ram.data());
    ep1c12_reset(dev);

    // A sprite sheet at rows 3072 on: opaque colours with transparent holes.
    std::mt19937 rng(3);
    for (uint32_t y = 3072; y < 4096; ++y)
        for (uint32_t x = 0; x < 2048; ++x)
            dev.vram->pixels[y * 8192 + x] = (rng() & 0x00F8F8F8u) | (((x * 7 + y * 3) % 16 < 3) ? 0 : PIXEL_OPAQUE);
    for (int i = 0; i < LISTS; ++i)
        write_frame(ram, 0x100000 * uint32_t(i + 1), uint32_t(i));
    ep1c12_reg_write(dev, 0x40 / 4, 1000, 0xFFFFFFFF);
    ep1c12_reg_write(dev, 0x44 / 4, 500, 0xFFFFFFFF);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    double elapsed = 0, in_start = 0;
    int frames = 0;
    while (elapsed < SECONDS) {
        ep1c12_reg_write(dev, 0x08 / 4, 0x100000 * uint32_t(frames % LISTS + 1), 0xFFFFFFFF);
        const auto before = clock::now();
        ep1c12_reg_write(dev, 0x04 / 4, 1, 0xFFFFFFFF);
        in_start += std::chrono::duration<double>(clock::now() - before).count();
        ep1c12_wait_idle(dev);
        ++frames;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    }
    ep1c12_stop_worker(dev);
    scheduler_unlink_timer(sched, dev.busy_timer);
    timer_free(dev.busy_timer);
    return {frames / elapsed, in_start * 1000 / frames};
}

}  // namespace

int main()
{
    std::printf("lists of %d sprites: frames per second, emulation-thread ms per start\n", SPRITES);
    const result threaded = measure(true), inline_run = measure(false);
    std::printf("  worker thread: %8.1f %8.2f\n", threaded.frames_per_second, threaded.start_ms);
    std::printf("  inline:        %8.1f %8.2f\n", inline_run.frames_per_second, inline_run.start_ms);
    return 0;
}
