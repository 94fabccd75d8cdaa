// The whole emulated board in one record: its constants, timer ids and the
// devices, memory and timers it owns. Exactly one board is live at a time;
// the bus, port, timer and device callbacks reach it through board_current.
// Its life (board_state.h) builds on this; the frame and the memory map use
// the record only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blitter/ep1c12_device.h"
#include "board/nand_device.h"
#include "board/rom_set.h"
#include "board/rtc9701_device.h"
#include "board/state_snapshot.h"
#include "core/execute_state.h"
#include "core/run_options.h"
#include "core/zero_memory.h"
#include "core/scheduler.h"
#include "recompiler/sh3_recompiler.h"
#include "sh3/sh3_core.h"
#include "sound/ymz770.h"

inline constexpr uint32_t BOARD_ROM_SIZE = 0x400000;
inline constexpr uint32_t BOARD_RAM_BASE = 0x0C000000;
inline constexpr uint32_t BOARD_RAM_SIZE = 0x1000000;
inline constexpr uint32_t BOARD_RAM_WORDS = BOARD_RAM_SIZE / 8;
inline constexpr uint32_t BOARD_CACHE_BASE = 0xF0000000;
inline constexpr uint32_t BOARD_CPU_CLOCK = 102400000;
inline constexpr uint32_t BOARD_RESET_PC = 0xA0000000;
inline constexpr int32_t BOARD_SCREEN_WIDTH = 320;
inline constexpr int32_t BOARD_SCREEN_HEIGHT = 240;
inline constexpr uint32_t BOARD_SAMPLE_RATE = 16000;
inline constexpr int64_t BOARD_SAMPLE_PERIOD = ATTOSECONDS_PER_SECOND / BOARD_SAMPLE_RATE;
inline constexpr int64_t BOARD_FRAME_PERIOD = 16660002665600426LL;  // 60.024 frames a second
inline constexpr int64_t BOARD_LINE_PERIOD = BOARD_FRAME_PERIOD / 512;
inline constexpr int64_t BOARD_PIXEL_PERIOD = BOARD_LINE_PERIOD / 512;
inline constexpr int64_t BOARD_IDLE_SLEEP = 10000000000000LL;  // 10 microseconds

// Board timer ids (the blitter's busy timer is EP1C12_BUSY_TIMER_ID).
enum : int32_t {
    BOARD_TIMER_SOUND = 10,
    BOARD_TIMER_CPU_TRIGGER = 11,
    BOARD_TIMER_RTC_TICK = 12,
    BOARD_TIMER_VBLANK = 13,
    BOARD_TIMER_NULL = 14,
    BOARD_TIMER_SCANLINE0 = 15,
};

struct board_state {
    board_state() = default;
    ~board_state();  // board_destroy
    board_state(const board_state&) = delete;
    board_state& operator=(const board_state&) = delete;

    // Boot takes the clock's date from these instead of the host's local time.
    uint8_t fixed_date = 0;
    int32_t fixed_year = 0, fixed_month = 0, fixed_day = 0;
    int32_t fixed_hour = 0, fixed_minute = 0, fixed_second = 0;
    state_snapshot state_backup;  // a state load's; kept, so that the next load reuses its pages
    state_stream saved_payload;   // the adapter's last save; kept, so that the next writes into its pages
    std::vector<uint64_t> rewind_ram_base;
    std::vector<uint32_t> rewind_vram_base;
    uint8_t rewind_base_valid = 0;
    state_stream rewind_work;  // a rewind step's content or backup; kept, so that the next step reuses its pages
    std::vector<float> samples;   // mono, full scale 1.0, this frame's
    std::vector<uint32_t> frame;  // 320 x 240, row by row, 0x00RRGGBB
    uint8_t render_enabled = 1;
    void (*frame_callback)(board_state*, uint64_t) = nullptr;
    uint64_t frame_callback_user = 0;
    uint8_t use_recompiler = 1;
    sh3_recompiler* recompiler = nullptr;  // owned
    uint8_t recompiler_ready = 0;
    std::string recompiler_status;      // why the last translation failed
    const uint8_t* code_map = nullptr;  // borrowed from the recompiler
    rom_images roms;
    struct scheduler scheduler;
    sh3_core cpu{};
    execute_state exec;
    rtc9701_device rtc;
    nand_device nand;
    ymz770_device sound{};
    ep1c12_device blitter;
    uint64_t* ram = nullptr;        // 16 MB as bus words, in ram_words
    uint64_t* cache_ram = nullptr;  // 16 MB as bus words, in cache_words
    uint32_t input = 0;
    uint8_t dip = 0;
    uint32_t rtc_latch = 0;
    uint8_t rtc_data_in = 0, rtc_clock = 0, rtc_select = 1;
    uint32_t nvram_writes = 0;
    uint32_t idle_offset = 0;
    uint32_t idle_pc = 0;
    uint32_t sample_rate = 0;
    int64_t sample_period = 0;
    int32_t stream_second = 0;
    uint32_t stream_index = 0;
    int64_t stream_total = 0;
    sim_timer* sound_timer = nullptr;
    int64_t frame_period = 0, line_period = 0, pixel_period = 0, vblank_period = 0;
    sim_time vblank_start, vblank_end;
    sim_timer* vblank_timer = nullptr;
    sim_timer* null_timer = nullptr;
    sim_timer* scanline0_timer = nullptr;
    uint64_t frame_count = 0;
    uint8_t frame_done = 0;
    std::vector<sim_timer*> timers;               // save-state order
    zero_table<uint64_t> ram_words, cache_words;  // the blocks behind ram and cache_ram
    run_options options;  // from the environment at construction; for the blitter and the recompiler
};

extern board_state* board_current;
