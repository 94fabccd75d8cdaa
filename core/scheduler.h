// Timers and the scheduler: the board's timers in an active list ordered by
// expiry, CPUs run in timeslices up to the next timer, due timers fired.
#pragma once

#include <cstdint>
#include <vector>

#include "core/sim_time.h"

struct scheduler;
struct execute_state;

using timer_callback = void (*)(void* user, int32_t param);

struct sim_timer {
    struct scheduler* scheduler = nullptr;  // owning scheduler
    sim_timer* next = nullptr;
    sim_timer* prev = nullptr;
    timer_callback callback = nullptr;
    void* user = nullptr;
    int32_t param = 0;
    uint8_t enabled = 0;
    uint8_t transient = 0;
    uint8_t in_active_list = 0;
    sim_time period;
    sim_time start;
    sim_time expire;
    int32_t id = 0;
};

struct quantum_entry {
    int64_t requested = 0;  // attoseconds
    int64_t actual = 0;     // max(requested, min_quantum)
    sim_time expire;
};

struct scheduler {
    sim_time base_time;
    sim_timer* active = nullptr;
    sim_timer* inactive = nullptr;
    sim_timer* firing_timer = nullptr;
    uint8_t firing_rearmed = 0;
    sim_time firing_expire;
    uint8_t suspend_changes = 1;
    execute_state* cpu_list = nullptr;
    execute_state* executing = nullptr;
    std::vector<execute_state*> cpus;
    std::vector<quantum_entry> quanta;
    int64_t min_quantum = 1000000;
    std::vector<sim_timer*> free_timers;
};

void scheduler_init(scheduler& s);
sim_time scheduler_now(const scheduler& s);
sim_time scheduler_exec_time(const scheduler& s);

sim_timer* timer_alloc(scheduler& s, timer_callback callback, void* user, int32_t id);
void timer_adjust(sim_timer* timer, sim_time delay, int32_t param, sim_time period);
sim_timer* timer_transient(scheduler& s, timer_callback callback, void* user, int32_t param, int32_t id);
bool timer_enable(sim_timer* timer, bool enable);
sim_time timer_remaining(const sim_timer* timer);
sim_time timer_elapsed(const sim_timer* timer);
// Frees a timer that is no longer in any list (board teardown, state loads).
void timer_free(sim_timer* timer);
// Frees every timer in the active and inactive lists and in free_timers and
// leaves the lists empty (board teardown).
void scheduler_release_timers(scheduler& s);

void scheduler_add_quantum(scheduler& s, int64_t quantum, sim_time duration);
void scheduler_set_min_quantum(scheduler& s, int64_t attoseconds);
void scheduler_rebuild_cpu_list(scheduler& s);
// Runs the CPUs up to the next due timer and fires what is due. Requires a
// non-empty active list and at least one quantum (without a quantum it does
// nothing); a running CPU (suspend 0) must have run and icount_ptr set.
void scheduler_timeslice(scheduler& s);
void scheduler_fire_timers(scheduler& s);

// Whether loaded quanta keep the timeslice sound: min_quantum > 0 and every
// entry with requested > 0 and actual == max(requested, min_quantum).
bool scheduler_quanta_valid(const scheduler& s);

// List maintenance, also used by the board's state loader.
void scheduler_insert_timer(scheduler& s, sim_timer* timer);
void scheduler_unlink_timer(scheduler& s, sim_timer* timer);

bool exec_is_running(const execute_state& cpu);
sim_time exec_time_now(const execute_state& cpu);
void exec_cut_slice(execute_state& cpu);
