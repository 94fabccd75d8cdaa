// The execution state record: the scheduler's view of one CPU (clock, local
// time, suspension, cycle budget) and its 35 input lines with queued
// changes. The scheduler runs CPUs through it; execute_state.h holds the
// functions that change it.
#pragma once

#include <cstdint>

#include "core/sim_time.h"

struct scheduler;
struct sim_timer;

inline constexpr int EXEC_LINE_COUNT = 35;
inline constexpr int EXEC_LINE_QUEUE_SIZE = 32;
inline constexpr int EXEC_LINE_NMI = 32;
inline constexpr int EXEC_LINE_RESET = 33;
inline constexpr int EXEC_LINE_HALT = 34;

inline constexpr uint32_t SUSPEND_HALT = 0x01;
inline constexpr uint32_t SUSPEND_RESET = 0x02;
inline constexpr uint32_t SUSPEND_TRIGGER = 0x08;
inline constexpr uint32_t SUSPEND_DISABLE = 0x10;
inline constexpr uint32_t SUSPEND_0x20 = 0x20;

inline constexpr int32_t LINE_CLEAR = 0;
inline constexpr int32_t LINE_ASSERT = 1;
inline constexpr int32_t LINE_HOLD = 2;

struct exec_line {
    int32_t line = 0;
    int32_t stored_vector = 0;
    int32_t current_vector = 0;
    uint8_t state = 0;  // 0 clear, 1 assert, 2 hold
    int32_t queue_count = 0;
    int32_t queue[EXEC_LINE_QUEUE_SIZE] = {};  // state in bits 0-7, vector above
};

struct execute_state {
    struct scheduler* scheduler = nullptr;
    execute_state* next = nullptr;
    const char* tag = nullptr;
    uint32_t clock = 0;
    uint32_t suspend = 0;
    uint32_t next_suspend = 0;
    uint8_t eat_cycles = 0;
    uint8_t next_eat_cycles = 0;
    int32_t* icount_ptr = nullptr;
    int32_t cycles_running = 0;
    int32_t cycles_stolen = 0;
    uint64_t total_cycles = 0;
    sim_time local_time;
    uint32_t divisor = 0;
    uint8_t divshift = 0;
    uint32_t cycles_per_second = 0;
    int64_t attoseconds_per_cycle = 0;
    uint8_t disabled = 0;
    exec_line lines[EXEC_LINE_COUNT];
    int32_t wait_trigger = 0;
    sim_timer* sleep_timer = nullptr;
    void (*run)(void* user) = nullptr;
    void (*set_line)(void* user, int32_t line, int32_t state) = nullptr;
    void (*reset)(void* user) = nullptr;
    void* user = nullptr;
};
