/*
 * Drives fake CPUs through the real scheduler to check how execution state, timers and input lines
 * work together. A test queues a change or arms a timer, often from a hook inside a running
 * instruction, then runs timeslices and compares completed instructions, cycle totals and
 * simulated time. Since each fake instruction costs one cycle, these figures can be worked out
 * exactly. The last tests cover the checks on loaded state and the order of the CPU list.
 */
#include <vector>

#include "tests/core/scheduler_fixture.h"

namespace {

// One set_line callback as the CPU saw it. Keeping both the instruction count and the time lets a
// test tell when the change was applied from how far the CPU had run.
struct line_call {
    int32_t line;
    int32_t state;
    uint64_t executed;  // instructions completed when the call came
    sim_time at;
};

// A fake CPU that records its line changes and counts its resets instead of acting on them.
struct line_cpu : fake_cpu {
    std::vector<line_call> calls;
    int resets = 0;

    static void set_line(void* user, int32_t line, int32_t state)
    {
        auto& cpu = *static_cast<line_cpu*>(user);
        cpu.calls.push_back({line, state, cpu.executed, scheduler_now(*cpu.exec.scheduler)});
    }
    static void reset(void* user) { static_cast<line_cpu*>(user)->resets++; }
};

// Timer callback whose parameter is the trigger number, so that the expiry of a sleep wakes the
// CPU waiting for that number.
void trigger_sleep(void* user, int32_t param) { exec_trigger(*static_cast<execute_state*>(user), param); }

}  // namespace

class Exec : public SchedulerFixture {
protected:
    line_cpu cpu;
    // The base SetUp has to come first, as it initialises the scheduler that start_cpu registers
    // with. start_cpu leaves the line and reset callbacks and the sleep timer unset, so they are
    // added here.
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        start_cpu(cpu);
        cpu.exec.set_line = line_cpu::set_line;
        cpu.exec.reset = line_cpu::reset;
        cpu.exec.sleep_timer = timer_alloc(s, trigger_sleep, &cpu.exec, 11);
    }
    // Walks the scheduler's active list and counts the transient timers, which shows how many
    // timers the queued line changes use.
    int active_transients() const
    {
        int n = 0;
        for (const sim_timer* t = s.active; t; t = t->next)
            n += t->transient;
        return n;
    }
};

TEST_F(Exec, RegisterFillsClockFieldsAndHoldsInReset)
{
    scheduler other;
    scheduler_init(other);
    execute_state e;
    exec_register(e, other, "maincpu", TEST_CLOCK);
    // 10^18 attoseconds divided by 102400000 cycles is 9765625000. Shifted right by 3 this gives
    // the divisor 1220703125; a shift of 2 would leave 2441406250, too large for 31 bits.
    EXPECT_EQ(e.attoseconds_per_cycle, 9765625000);
    EXPECT_EQ(e.divshift, 3);
    EXPECT_EQ(e.divisor, 1220703125u);
    EXPECT_EQ(e.suspend, SUSPEND_RESET);
    EXPECT_EQ(e.lines[34].line, 34);
    EXPECT_EQ(other.cpus, std::vector<execute_state*>{&e});

    execute_state clockless;
    exec_register(clockless, other, "none", 0);  // no division by zero
    EXPECT_EQ(clockless.attoseconds_per_cycle, 0);
}

TEST_F(Exec, EarliestTimerArmedMidSliceCutsItAndFiresOnTime)
{
    struct probe {
        line_cpu* cpu;
        uint64_t executed = 0;
        sim_time at;
        int fires = 0;
    } seen{&cpu, 0, {}, 0};
    sim_timer* t = timer_alloc(
        s,
        [](void* user, int32_t) {
            auto& p = *static_cast<probe*>(user);
            p.executed = p.cpu->executed;
            p.at = scheduler_now(*p.cpu->exec.scheduler);
            p.fires++;
        },
        &seen, 12);
    // The hook runs before its instruction is counted, so at 100 the CPU is in its 101st
    // instruction and the time is still 100 cycles. Five cycles more make the expiry 105.
    cpu.on_instruction = [&](fake_cpu& c) {
        if (c.executed == 100)
            timer_adjust(t, cycles_time(5), 0, never_time);
    };
    scheduler_timeslice(s);
    // The CPU stopped after the arming instruction, ran on to the expiry
    // and the timer fired at its exact time, all in one timeslice.
    EXPECT_EQ(seen.fires, 1);
    EXPECT_EQ(seen.at, cycles_time(105));
    EXPECT_EQ(seen.executed, 105u);
    EXPECT_EQ(cpu.exec.total_cycles, 105u);
    EXPECT_EQ(cpu.exec.local_time, cycles_time(105));
    EXPECT_EQ(s.base_time, cycles_time(105));
    EXPECT_FALSE(frame_fired);

    // The frame timer expires at 1000 microseconds, which is 102400 cycles at 102.4 MHz. Reaching
    // exactly that count shows that the cut lost no cycles and ran none twice.
    run_until_frame();
    EXPECT_EQ(cpu.exec.local_time, micros(1000));
    EXPECT_EQ(cpu.executed, 102400u);
}

TEST_F(Exec, CutSliceCountsOnlyTheCyclesRun)
{
    cpu.on_instruction = [&](fake_cpu& c) {
        if (c.executed == 10) {
            EXPECT_TRUE(exec_is_running(c.exec));
            EXPECT_EQ(exec_time_now(c.exec), cycles_time(10));
            exec_trigger(c.exec, 12345);  // no CPU waits for it: only the cut
        }
    };
    // Saved to show that a trigger nobody waits for leaves the suspend state as it was.
    const uint32_t next_suspend = cpu.exec.next_suspend;
    // This timer has no callback; its expiry only ends the timeslice at 50 cycles.
    sim_timer* probe = timer_alloc(s, nullptr, nullptr, 13);
    timer_adjust(probe, cycles_time(50), 0, never_time);
    scheduler_timeslice(s);
    EXPECT_EQ(cpu.executed, 50u);
    EXPECT_EQ(cpu.exec.next_suspend, next_suspend);
    EXPECT_FALSE(exec_is_running(cpu.exec));
    EXPECT_EQ(s.executing, nullptr);
}

TEST_F(Exec, LineRaisedMidSliceReachesSetLineBeforeNextInstruction)
{
    cpu.on_instruction = [&](fake_cpu& c) {
        if (c.executed == 50)
            exec_queue_line_state(c.exec, 2, LINE_ASSERT);
    };
    run_until_frame();
    ASSERT_EQ(cpu.calls.size(), 1u);
    EXPECT_EQ(cpu.calls[0].line, 2);
    EXPECT_EQ(cpu.calls[0].state, 1);
    EXPECT_EQ(cpu.calls[0].executed, 51u);  // the queuing instruction completed, no other
    // The change carries the time at which the queuing instruction began, before its own cycle was
    // counted, hence 50 here beside 51 completed instructions.
    EXPECT_EQ(cpu.calls[0].at, cycles_time(50));
    EXPECT_EQ(cpu.executed, 102400u);
    EXPECT_EQ(cpu.exec.lines[2].queue_count, 0);
}

TEST_F(Exec, QueuedChangesApplyInOrderFromOneTimer)
{
    exec_queue_line_state(cpu.exec, 5, LINE_ASSERT);
    exec_queue_line_state(cpu.exec, 5, LINE_CLEAR);
    exec_queue_line_state(cpu.exec, 5, LINE_HOLD);
    // Three changes on one line share a single timer. Nothing reaches the CPU until a timeslice
    // lets that timer fire.
    EXPECT_EQ(active_transients(), 1);
    EXPECT_EQ(cpu.exec.lines[5].queue_count, 3);
    EXPECT_TRUE(cpu.calls.empty());
    scheduler_timeslice(s);
    ASSERT_EQ(cpu.calls.size(), 3u);
    EXPECT_EQ(cpu.calls[0].state, 1);
    EXPECT_EQ(cpu.calls[1].state, 0);
    EXPECT_EQ(cpu.calls[2].state, 1);  // hold drives the line like assert
    EXPECT_EQ(cpu.exec.lines[5].state, LINE_HOLD);
    EXPECT_EQ(active_transients(), 0);
}

TEST_F(Exec, AcknowledgeReleasesHeldLineOnly)
{
    cpu.exec.lines[3].stored_vector = 0x45;
    exec_queue_line_state(cpu.exec, 3, LINE_HOLD);
    exec_queue_line_state(cpu.exec, 4, LINE_ASSERT);
    scheduler_timeslice(s);
    // Drops the calls made by raising the two lines, so that what follows counts only those from
    // the acknowledgements.
    cpu.calls.clear();

    EXPECT_EQ(exec_acknowledge_line(cpu.exec, 3), 0x45);
    ASSERT_EQ(cpu.calls.size(), 1u);
    EXPECT_EQ(cpu.calls[0].line, 3);
    EXPECT_EQ(cpu.calls[0].state, 0);
    EXPECT_EQ(cpu.exec.lines[3].state, LINE_CLEAR);

    // An asserted line stays up until it is cleared explicitly, so acknowledging it makes no
    // further call.
    exec_acknowledge_line(cpu.exec, 4);
    EXPECT_EQ(cpu.calls.size(), 1u);
    EXPECT_EQ(cpu.exec.lines[4].state, LINE_ASSERT);
}

TEST_F(Exec, ThirtyThirdChangeFlushesTheFullQueue)
{
    // Even steps assert and odd ones clear, so the last of the 32, step 31, is a clear. That is
    // why calls[31] is expected to hold 0.
    for (int i = 0; i < EXEC_LINE_QUEUE_SIZE; i++)
        exec_queue_line_state(cpu.exec, 7, i % 2 ? LINE_CLEAR : LINE_ASSERT);
    EXPECT_TRUE(cpu.calls.empty());
    exec_queue_line_state(cpu.exec, 7, LINE_HOLD);
    // The first 32 were applied at once; the 33rd waits for the pending timer.
    ASSERT_EQ(cpu.calls.size(), 32u);
    EXPECT_EQ(cpu.calls[31].state, 0);
    EXPECT_EQ(cpu.exec.lines[7].queue_count, 1);
    EXPECT_EQ(active_transients(), 1);
    scheduler_timeslice(s);
    ASSERT_EQ(cpu.calls.size(), 33u);
    EXPECT_EQ(cpu.calls[32].state, 1);
    EXPECT_EQ(cpu.exec.lines[7].queue_count, 0);
}

TEST_F(Exec, ResetLineResetsOnceOnAssertThenRelease)
{
    scheduler_timeslice(s);  // commit the start-up release
    // A clear with no assert before it must not count as a reset.
    exec_queue_line_state(cpu.exec, EXEC_LINE_RESET, LINE_CLEAR);
    scheduler_timeslice(s);
    EXPECT_EQ(cpu.resets, 0);

    cpu.exec.lines[2].current_vector = 9;
    exec_queue_line_state(cpu.exec, EXEC_LINE_RESET, LINE_ASSERT);
    // Only the first clear after the assert releases the CPU from reset; the second finds nothing
    // to release, so one reset is expected.
    exec_queue_line_state(cpu.exec, EXEC_LINE_RESET, LINE_CLEAR);
    exec_queue_line_state(cpu.exec, EXEC_LINE_RESET, LINE_CLEAR);
    // The reset sets total_cycles back to zero but the fake CPU's own count goes on, so the two
    // can only be compared through a difference. The check that follows makes sure there was a
    // nonzero total to clear.
    const uint64_t before = cpu.executed;
    EXPECT_GT(cpu.exec.total_cycles, 0u);
    scheduler_timeslice(s);
    EXPECT_EQ(cpu.resets, 1);
    EXPECT_EQ(cpu.exec.next_suspend & SUSPEND_RESET, 0u);
    EXPECT_EQ(cpu.exec.lines[2].current_vector, 0);
    EXPECT_EQ(cpu.exec.total_cycles, cpu.executed - before);
    // The reset line is handled by the execution state itself and is not passed on to set_line.
    EXPECT_TRUE(cpu.calls.empty());
}

TEST_F(Exec, HaltLineSuspendsAndResumes)
{
    exec_queue_line_state(cpu.exec, EXEC_LINE_HALT, LINE_ASSERT);
    scheduler_timeslice(s);
    EXPECT_EQ(cpu.exec.next_suspend, SUSPEND_HALT);
    // Hold counts as asserted for the halt line, so the CPU stays halted until the clear. Each
    // change needs its own timeslice to be applied.
    exec_queue_line_state(cpu.exec, EXEC_LINE_HALT, LINE_HOLD);
    scheduler_timeslice(s);
    EXPECT_EQ(cpu.exec.next_suspend, SUSPEND_HALT);
    exec_queue_line_state(cpu.exec, EXEC_LINE_HALT, LINE_CLEAR);
    scheduler_timeslice(s);
    EXPECT_EQ(cpu.exec.next_suspend, 0u);
}

TEST_F(Exec, SleepIdlesForExactlyTheDurationAndWakesByTrigger)
{
    // The counter is shared by all CPUs and wraps after 255. Starting at its last value tests the
    // wrap: this sleep takes 255 - 4000 = -3745 as its trigger and the next one -4000.
    exec_sleep_counter_set(255);
    sim_time slept_at, woke_at;
    int32_t awaited = 0;
    cpu.on_instruction = [&](fake_cpu& c) {
        if (c.executed == 200) {
            slept_at = exec_time_now(c.exec);
            exec_sleep_for(c.exec, micros(10));
            awaited = c.exec.wait_trigger;
        } else if (c.executed == 201) {
            woke_at = exec_time_now(c.exec);
        }
    };
    run_until_frame();
    EXPECT_EQ(awaited, 255 - 4000);
    EXPECT_EQ(exec_sleep_counter_get(), 0);
    EXPECT_EQ(slept_at, cycles_time(200));
    EXPECT_EQ(woke_at, time_add(slept_at, micros(10)));
    EXPECT_EQ(cpu.exec.wait_trigger, 0);
    EXPECT_EQ(cpu.exec.suspend, 0u);
    // The sleeping CPU's time passed (it ate its cycles) but it ran nothing.
    EXPECT_EQ(cpu.exec.total_cycles, 102400u);
    // Ten microseconds are 1024 cycles, but the instruction that asked for the sleep still
    // completes in the first of them, so 1023 are lost.
    EXPECT_EQ(cpu.executed, 102400u - 1023u);

    exec_sleep_for(cpu.exec, micros(1));
    EXPECT_EQ(cpu.exec.wait_trigger, -4000);
    EXPECT_EQ(exec_sleep_counter_get(), 1);
}

TEST_F(Exec, WrongTriggerKeepsTheCpuAsleep)
{
    // No timeslice runs in this test, so it looks at next_suspend, the state waiting to be
    // committed.
    exec_wait_trigger(cpu.exec, 77, true);
    exec_trigger(cpu.exec, 78);
    EXPECT_EQ(cpu.exec.next_suspend, SUSPEND_TRIGGER);
    EXPECT_EQ(cpu.exec.wait_trigger, 77);
    exec_trigger(cpu.exec, 77);
    EXPECT_EQ(cpu.exec.next_suspend, 0u);
    EXPECT_EQ(cpu.exec.wait_trigger, 0);
}

TEST(ExecLoadChecks, RefuseValuesThatWouldIndexOutOfBounds)
{
    execute_state e;
    EXPECT_TRUE(exec_lines_valid(e));
    // A count of 32 is a full queue and still valid; 33 would reach past its end.
    e.lines[12].queue_count = 32;
    EXPECT_TRUE(exec_lines_valid(e));
    for (int32_t bad : {33, -1}) {
        e.lines[12].queue_count = bad;
        EXPECT_FALSE(exec_lines_valid(e)) << bad;
    }
    EXPECT_TRUE(exec_line_index_valid(0));
    EXPECT_TRUE(exec_line_index_valid(34));
    EXPECT_FALSE(exec_line_index_valid(35));
    EXPECT_FALSE(exec_line_index_valid(-1));
}

TEST(SchedulerLoadChecks, RefuseQuantaThatWouldSpin)
{
    // A valid entry needs a positive minimum, a positive request and an actual quantum no shorter
    // than the minimum. A request of 5 passes when the actual value was raised to 1000000.
    struct Case {
        int64_t min_quantum, requested, actual;
        bool valid;
    } cases[] = {
        {1000000, 16666666666666666, 16666666666666666, true},
        {1000000, 5, 1000000, true},
        {1000000, 5, 5, false},  // actual below min_quantum
        {1000000, 0, 1000000, false},
        {1000000, -7, 1000000, false},
        {0, 5, 5, false},
        {-1, 5, 5, false},
    };
    for (const Case& c : cases) {
        scheduler s;
        s.min_quantum = c.min_quantum;
        s.quanta.push_back({c.requested, c.actual, never_time});
        EXPECT_EQ(scheduler_quanta_valid(s), c.valid) << c.min_quantum << " " << c.requested;
    }
}

TEST_F(SchedulerFixture, CpuListPutsRunningCpusFirstAndCommitsTwice)
{
    fake_cpu a, b, c;
    start_cpu(a);
    start_cpu(b);
    start_cpu(c);
    // Has to follow start_cpu, which clears the pending suspend flags.
    b.exec.next_suspend = SUSPEND_HALT;  // stays suspended, without eating its cycles
    // Rearmed with a period, the frame timer ends each timeslice after 1000 microseconds, well
    // before the 1/60 s quantum. Two timeslices therefore bring the running CPUs to 2000, while
    // the halted one keeps time zero.
    timer_adjust(frame_timer, micros(1000), 0, micros(1000));

    scheduler_timeslice(s);
    EXPECT_EQ(s.cpu_list, &a.exec);
    EXPECT_EQ(a.exec.next, &c.exec);
    EXPECT_EQ(c.exec.next, &b.exec);
    EXPECT_EQ(b.exec.next, nullptr);
    EXPECT_EQ(s.suspend_changes, 1);  // a change keeps the flag for one more pass
    scheduler_timeslice(s);
    EXPECT_EQ(s.suspend_changes, 0);

    EXPECT_EQ(a.exec.local_time, micros(2000));
    EXPECT_EQ(c.exec.local_time, micros(2000));
    EXPECT_EQ(b.exec.local_time, sim_time{});
    EXPECT_EQ(b.executed, 0u);
}

TEST_F(SchedulerFixture, TimerQueriesFollowTheRunningCpu)
{
    fake_cpu cpu;
    start_cpu(cpu);
    sim_time remaining, elapsed;
    cpu.on_instruction = [&](fake_cpu& c) {
        // 1024 cycles are 10 microseconds, so 990 of the timer's 1000 remain. The queries must
        // count the cycles already run in the current slice, not just the time at which it began.
        if (c.executed == 1024) {
            remaining = timer_remaining(frame_timer);
            elapsed = timer_elapsed(frame_timer);
        }
    };
    run_until_frame();
    EXPECT_EQ(remaining, micros(990));
    EXPECT_EQ(elapsed, micros(10));
}

TEST_F(SchedulerFixture, PrepareResetReleasesOrDisablesTheCpu)
{
    fake_cpu running, disabled;
    start_cpu(running);
    running.exec.total_cycles = 99;
    // Preparing a reset has to drop every pending reason for suspension, not only the reset one.
    running.exec.next_suspend = SUSPEND_HALT | SUSPEND_TRIGGER;
    exec_prepare_reset(running.exec);
    EXPECT_EQ(running.exec.next_suspend, 0u);
    EXPECT_EQ(running.exec.total_cycles, 0u);

    start_cpu(disabled);
    // A disabled CPU stays suspended but eats its cycles, so its time still moves on with the
    // others.
    disabled.exec.disabled = 1;
    exec_prepare_reset(disabled.exec);
    EXPECT_EQ(disabled.exec.next_suspend, SUSPEND_DISABLE);
    EXPECT_TRUE(disabled.exec.next_eat_cycles);
}
