// Execution state: the scheduler's view of one CPU (clock, local time,
// suspension, cycle budget) and its 35 input lines with queued changes.
#pragma once

#include <cstdint>

#include "core/scheduler.h"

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

void exec_register(execute_state& cpu, scheduler& s, const char* tag, uint32_t clock);
void exec_suspend(execute_state& cpu, uint32_t reasons, bool eat);
void exec_resume(execute_state& cpu, uint32_t reasons);
void exec_prepare_reset(execute_state& cpu);
void exec_clear_line_vectors(execute_state& cpu);
void exec_queue_line_state(execute_state& cpu, int32_t line, int32_t state);
void exec_apply_input_events(execute_state& cpu, int32_t line);
void exec_line_events_due(void* user, int32_t line);  // timer callback
int32_t exec_acknowledge_line(execute_state& cpu, int32_t line);
void exec_wait_trigger(execute_state& cpu, int32_t id, bool eat);
void exec_sleep_for(execute_state& cpu, sim_time duration);
void exec_trigger(execute_state& cpu, int32_t id);
int32_t exec_sleep_counter_get();
void exec_sleep_counter_set(int32_t value);

// Checks for loaded states: every line's queue_count within 0..32, and a line
// number (such as a restored input-line timer's param) within 0..34.
bool exec_lines_valid(const execute_state& cpu);
bool exec_line_index_valid(int32_t line);
