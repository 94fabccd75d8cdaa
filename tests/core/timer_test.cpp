/*
 * Checks when simulated timers fire, in which order, and which list each one is on afterwards. A
 * test arms timers relative to the current simulated time, runs the scheduler until the frame
 * timer fires, and then looks at what the callbacks logged. The frame timer is due at 1000 us
 * unless a test arms it again, so what should be seen must fall due by then. The last test covers
 * the list of quanta, which is pruned during the same runs.
 */
#include <vector>

#include "tests/core/scheduler_fixture.h"

namespace {

// ids and times grow together, so the same index in both describes one firing.
struct fire_log {
    scheduler* s = nullptr;
    std::vector<int32_t> ids;
    std::vector<sim_time> times;
};

// The parameter is the one given at the latest timer_adjust, which replaces the one from the
// allocation.
void log_fire(void* user, int32_t param)
{
    auto& log = *static_cast<fire_log*>(user);
    log.ids.push_back(param);
    log.times.push_back(scheduler_now(*log.s));
}

}  // namespace

class Timer : public SchedulerFixture {
protected:
    fire_log log;
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        // Must be set before anything fires, since log_fire reads the clock through this pointer.
        log.s = &s;
    }
    sim_timer* logged_timer(int32_t id) { return timer_alloc(s, log_fire, &log, id); }
};

// Insertion goes behind timers with the same expiry. The early timer is armed between the others
// to show that an earlier expiry still goes to the front.
TEST_F(Timer, EqualExpiriesFireInArmOrder)
{
    sim_timer* a = logged_timer(1);
    sim_timer* b = logged_timer(2);
    sim_timer* c = logged_timer(3);
    sim_timer* early = logged_timer(4);
    timer_adjust(a, micros(100), 1, never_time);
    timer_adjust(b, micros(100), 2, never_time);
    timer_adjust(early, micros(50), 4, never_time);
    timer_adjust(c, micros(100), 3, never_time);
    run_until_frame();
    EXPECT_EQ(log.ids, (std::vector<int32_t>{4, 1, 2, 3}));
    EXPECT_EQ(log.times[1], micros(100));
    EXPECT_EQ(log.times[3], micros(100));
}

TEST_F(Timer, PeriodicTimerFiresAtStartPlusMultiplesOfPeriod)
{
    // Six periods come to 199999999999999998 attoseconds, 2 short of the frame at 200 ms, so the
    // sixth firing is just inside the run and the seventh is not. A rounding error that adds up
    // would show in the exact comparison below.
    const sim_time period{0, 33333333333333333};  // not a whole number of anything
    sim_timer* t = logged_timer(1);
    timer_adjust(t, period, 7, period);
    frame_fired = false;
    timer_adjust(frame_timer, micros(200000), 0, never_time);
    run_until_frame();
    ASSERT_EQ(log.times.size(), 6u);
    sim_time want{};
    for (const sim_time& got : log.times) {
        want += period;
        EXPECT_EQ(got, want);
    }
    // After a periodic firing, start is the time of that firing and expire lies one period later.
    EXPECT_EQ(t->start, want);
    EXPECT_EQ(t->expire, time_add(want, period));
    EXPECT_TRUE(t->enabled);
}

TEST_F(Timer, TimerRearmedInItsOwnCallbackStaysAsRearmed)
{
    struct rearm {
        sim_timer* timer = nullptr;
        int fires = 0;
    } state;
    state.timer = timer_alloc(
        s,
        [](void* user, int32_t) {
            auto& r = *static_cast<rearm*>(user);
            // The old count is tested, so only the first firing re-arms. Re-arming each time would
            // fire again at 610 us and 910 us, before the frame ends.
            if (r.fires++ == 0)
                timer_adjust(r.timer, micros(300), 9, never_time);
        },
        &state, 1);
    timer_adjust(state.timer, micros(10), 0, micros(10));  // periodic until re-armed
    run_until_frame();
    // Re-armed at 10 us for 300 us, one-shot: neither advanced by the old
    // period nor disabled by the firing loop; it fired once more at 310 us.
    EXPECT_EQ(state.fires, 2);
    EXPECT_EQ(state.timer->param, 9);
    EXPECT_FALSE(state.timer->enabled);
    EXPECT_EQ(state.timer->start, micros(310));
    EXPECT_FALSE(state.timer->in_active_list);
}

// A delay below zero is clamped to the present, so the timer heads the active list with expiry 0.
// A timer with a never delay waits on the inactive list, yet its elapsed time still runs from the
// moment it was armed.
TEST_F(Timer, NegativeDelayIsNowAndNeverDelayParks)
{
    sim_timer* now_timer = logged_timer(1);
    sim_timer* parked = logged_timer(2);
    timer_adjust(now_timer, sim_time{-3, 5}, 1, never_time);
    timer_adjust(parked, never_time, 2, never_time);
    EXPECT_EQ(now_timer->expire, sim_time{});
    EXPECT_EQ(s.active, now_timer);
    EXPECT_FALSE(parked->in_active_list);
    EXPECT_EQ(s.inactive, parked);
    EXPECT_EQ(timer_remaining(now_timer), sim_time{});
    EXPECT_EQ(timer_remaining(parked), never_time);
    EXPECT_EQ(timer_remaining(frame_timer), micros(1000));
    run_until_frame();
    EXPECT_EQ(log.ids, std::vector<int32_t>{1});
    EXPECT_EQ(timer_elapsed(parked), micros(1000));
}

// Disabling takes the timer off the active list but keeps its expiry, so once enabled again it
// still fires at 20 us.
TEST_F(Timer, EnableRelinksAndReturnsThePreviousState)
{
    sim_timer* t = logged_timer(1);
    timer_adjust(t, micros(20), 1, never_time);
    EXPECT_TRUE(timer_enable(t, false));
    EXPECT_FALSE(t->in_active_list);
    EXPECT_FALSE(timer_enable(t, false));
    EXPECT_FALSE(timer_enable(t, true));
    EXPECT_EQ(s.active, t);
    run_until_frame();
    EXPECT_EQ(log.times, std::vector<sim_time>{micros(20)});
}

// Fired transient timers are appended to free_timers in firing order and taken from the back, so
// second is reused before first. The callback is cleared on release, and a reused timer has to get
// all its fields set anew.
TEST_F(Timer, TransientTimersAreRecycledLastInFirstOut)
{
    sim_timer* first = timer_transient(s, log_fire, &log, 1, 1);
    sim_timer* second = timer_transient(s, log_fire, &log, 2, 1);
    EXPECT_TRUE(first->transient);
    EXPECT_EQ(s.active, first);
    run_until_frame();
    EXPECT_EQ(log.ids, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(s.free_timers, (std::vector<sim_timer*>{first, second}));
    EXPECT_EQ(second->callback, nullptr);

    sim_timer* reused = timer_transient(s, log_fire, &log, 3, 1);
    EXPECT_EQ(reused, second);
    EXPECT_EQ(reused->param, 3);
    EXPECT_EQ(reused->expire, micros(1000));
    EXPECT_TRUE(reused->enabled);
    EXPECT_EQ(timer_transient(s, log_fire, &log, 4, 1), first);
    EXPECT_TRUE(s.free_timers.empty());
}

// Entries are sorted by requested length, and adding a length already present keeps the later of
// the two expiries. One entry exists from the start, which is why two new lengths make three.
TEST_F(Timer, QuantumOfEqualLengthOnlyExtendsItsExpiry)
{
    const int64_t ten_us = micros(10).attoseconds;
    scheduler_set_min_quantum(s, ten_us);
    scheduler_add_quantum(s, 5 * ten_us, micros(100));
    scheduler_add_quantum(s, 1000, micros(100));
    scheduler_add_quantum(s, 5 * ten_us, micros(50));  // earlier expiry: no change
    ASSERT_EQ(s.quanta.size(), 3u);
    EXPECT_EQ(s.quanta[0].requested, 1000);
    EXPECT_EQ(s.quanta[0].actual, ten_us);  // raised to min_quantum
    EXPECT_EQ(s.quanta[1].requested, 5 * ten_us);
    EXPECT_EQ(s.quanta[1].expire, micros(100));
    scheduler_add_quantum(s, 5 * ten_us, micros(400));
    EXPECT_EQ(s.quanta[1].expire, micros(400));
    EXPECT_EQ(s.quanta[2].expire, never_time);

    // The next timeslice after 400 us drops the expired entries from the
    // front; the board's never-ending entry stays.
    run_until_frame();
    frame_fired = false;
    timer_adjust(frame_timer, micros(1000), 0, never_time);
    run_until_frame();
    ASSERT_EQ(s.quanta.size(), 1u);
    EXPECT_EQ(s.quanta[0].requested, 16666666666666666);

    // A new minimum also applies to entries already in the list: 16666666666666666 is below it, so
    // actual rises to 20000000000000000.
    scheduler_set_min_quantum(s, 20000000000000000);
    EXPECT_EQ(s.quanta[0].actual, 20000000000000000);
}
