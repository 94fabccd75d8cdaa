// A scheduler with a far-off frame timer and the board's 1/60 s quantum, and a
// fake CPU whose instructions each cost one cycle.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "core/execute_state.h"
#include "core/scheduler.h"

inline constexpr uint32_t TEST_CLOCK = 102400000;

inline sim_time cycles_time(uint64_t n) { return time_from_cycles(n, TEST_CLOCK); }
inline sim_time micros(int64_t us) { return sim_time{0, us * 1000000000000LL}; }

struct fake_cpu {
    execute_state exec;
    int32_t icount = 0;
    uint64_t executed = 0;
    std::function<void(fake_cpu&)> on_instruction;

    static void run(void* user)
    {
        auto& cpu = *static_cast<fake_cpu*>(user);
        while (cpu.icount > 0) {
            if (cpu.on_instruction)
                cpu.on_instruction(cpu);
            cpu.executed++;
            cpu.icount--;
        }
    }
};

class SchedulerFixture : public ::testing::Test {
protected:
    scheduler s;
    sim_timer* frame_timer = nullptr;
    bool frame_fired = false;

    void SetUp() override
    {
        scheduler_init(s);
        scheduler_add_quantum(s, 16666666666666666, never_time);
        frame_timer = timer_alloc(
            s, [](void* user, int32_t) { *static_cast<bool*>(user) = true; }, &frame_fired, 10);
        timer_adjust(frame_timer, micros(1000), 0, never_time);
    }
    void TearDown() override { scheduler_release_timers(s); }

    // Registers the CPU and lets it run from the next timeslice on.
    void start_cpu(fake_cpu& cpu)
    {
        exec_register(cpu.exec, s, "maincpu", TEST_CLOCK);
        cpu.exec.icount_ptr = &cpu.icount;
        cpu.exec.run = fake_cpu::run;
        cpu.exec.user = &cpu;
        exec_prepare_reset(cpu.exec);
    }

    void run_until_frame()
    {
        while (!frame_fired)
            scheduler_timeslice(s);
    }
};
