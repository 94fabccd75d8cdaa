// A started blitter on its own scheduler and 16 MB main RAM, with a writer
// for command lists in main RAM.
#pragma once

#include <cstdint>
#include <vector>

#include "blitter/ep1c12_device.h"
#include "core/run_options.h"
#include "core/scheduler.h"

inline constexpr uint64_t TEST_RAM_MASK = 0xFFFFFF;

// Options that run command lists on the emulation thread.
inline run_options lists_inline()
{
    run_options options;
    options.blit_thread = false;
    return options;
}

struct blitter_rig {
    explicit blitter_rig(const run_options& options = {});
    ~blitter_rig();

    // Board set-up again: the old busy timer freed, start, reset.
    void set_up_again();
    void start_list(uint32_t address);  // register writes: list address, start
    uint32_t& pixel(int32_t x, int32_t y);  // marks its tile as written
    // Fires every timer due by base time t.
    void run_until(sim_time t);

    run_options options;
    scheduler sched;
    std::vector<uint64_t> ram;
    ep1c12_device dev;
};

// Appends commands at an address of main RAM, in the bus layout.
struct list_writer {
    list_writer(std::vector<uint64_t>& ram, uint32_t address) : ram(ram), address(address) {}
    list_writer& word(uint16_t w);
    list_writer& upload(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels);
    list_writer& clip(uint16_t operand);
    list_writer& draw(const uint16_t (&words)[10]);
    list_writer& end() { return word(0); }

    std::vector<uint64_t>& ram;
    uint32_t address;
};

// The ten words of a draw: opcode and flags in w0.
void draw_words(uint16_t (&w)[10], uint16_t w0, uint32_t src_x, uint32_t src_y, int32_t dst_x, int32_t dst_y,
                uint32_t width, uint32_t height);

// A random list of count commands (uploads, clips, draws of every kind)
// clustered around the corners and the middle of video memory, with some
// positions off its edges. Returns the address after the end word.
uint32_t write_random_list(std::vector<uint64_t>& ram, uint32_t address, uint32_t seed, int count);
