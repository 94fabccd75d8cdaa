/*
 * Advances simulated time by running the CPUs in short slices and firing timers between them.
 * scheduler_timeslice picks a target from the shortest quantum and the next expiry, commits
 * pending suspends, and runs each CPU towards the target; a CPU that stops short pulls the target
 * back for those after it. base_time then moves to the target, and once the first timer is due,
 * scheduler_fire_timers calls back. Code called from a CPU or a callback reads the time through
 * scheduler_now, and arming a timer that becomes the earliest cuts the running slice.
 */
#include "core/scheduler.h"

#include <algorithm>

#include "core/execute_record.h"

namespace {

constexpr int64_t S = ATTOSECONDS_PER_SECOND;

// The time of n cycles at a clock, n below or above one second's worth.
sim_time cycles_span(uint32_t n, uint32_t clock, int64_t attoseconds_per_cycle)
{
    // Splitting off whole seconds keeps the attoseconds below one second: 2,500,000 cycles at
    // 1,000,000 Hz give 2 s and 500,000 * 10^12 attoseconds. The clock must not be zero; both
    // callers return earlier in that case.
    if (n < clock)
        return sim_time{0, int64_t(n) * attoseconds_per_cycle};
    return sim_time{int32_t(n / clock), int64_t(n % clock) * attoseconds_per_cycle};
}

bool is_zero(const sim_time& t) { return t.seconds == 0 && t.attoseconds == 0; }

void scheduler_cut_slice(scheduler& s)
{
    if (s.executing)
        exec_cut_slice(*s.executing);
}

// Applies every CPU's next suspend state. A change rebuilds the CPU list and
// keeps suspend_changes set, so the next pass commits once more and clears it.
void scheduler_commit_suspends(scheduler& s)
{
    uint32_t changed = 0;
    for (execute_state* cpu = s.cpu_list; cpu; cpu = cpu->next) {
        changed |= cpu->suspend ^ cpu->next_suspend;
        cpu->suspend = cpu->next_suspend;
        // This reason is copied into suspend but not kept pending, so the next commit lifts it
        // without a resume unless it was asked for again.
        cpu->next_suspend &= ~SUSPEND_0x20;
        cpu->eat_cycles = cpu->next_eat_cycles;
    }
    if (changed)
        scheduler_rebuild_cpu_list(s);
    else
        s.suspend_changes = 0;
}

// Runs (or lets pass, for a suspended CPU that eats its cycles) one CPU up to
// the target; returns the target the rest of the pass may reach.
sim_time run_cpu_to(scheduler& s, execute_state& cpu, sim_time target)
{
    int64_t delta = target.attoseconds - cpu.local_time.attoseconds;
    if (delta < 0 && cpu.local_time.seconds < target.seconds)
        delta += S;  // a slice never spans more than a second
    if (cpu.attoseconds_per_cycle == 0) {
        cpu.local_time = target;
        return target;
    }
    // The CPU is already at or past the target, or less than one cycle behind it, so it sits this
    // pass out.
    if (delta < cpu.attoseconds_per_cycle)
        return target;

    // Both sides are scaled by the same shift. With divisor 1,953,125,000 and shift 9, a delta of
    // 10^14 attoseconds gives 100 cycles.
    const uint64_t cycles = (uint64_t(delta) >> cpu.divshift) / cpu.divisor;
    cpu.cycles_running = int32_t(cycles);
    int32_t ran;
    if (cpu.suspend == 0) {
        // Cleared before the run, since exec_cut_slice adds to it while the CPU executes.
        cpu.cycles_stolen = 0;
        s.executing = &cpu;
        *cpu.icount_ptr = int32_t(cycles);
        cpu.run(cpu.user);
        // Cycles taken away by a cut were not run: a budget of 100 cut with 30 left ends with
        // icount 0 and 30 stolen, so 70 ran.
        ran = int32_t(cycles) - *cpu.icount_ptr - cpu.cycles_stolen;
    } else {
        ran = int32_t(cycles);
    }
    cpu.total_cycles += uint64_t(int64_t(ran));
    cpu.local_time =
        time_add(cpu.local_time, cycles_span(uint32_t(ran), cpu.cycles_per_second, cpu.attoseconds_per_cycle));
    // The slice was cut, or whole cycles did not fill it. Later CPUs then aim for this CPU's time,
    // but never for less than base_time, so time does not go backwards.
    if (cpu.local_time < target)
        return std::max(cpu.local_time, s.base_time);
    return target;
}

}  // namespace

// The timer lists are raw pointers and are not freed here; a scheduler already in use needs
// scheduler_release_timers first.
void scheduler_init(scheduler& s) { s = scheduler{}; }

sim_time exec_time_now(const execute_state& cpu)
{
    if (!exec_is_running(cpu) || !cpu.icount_ptr)
        return cpu.local_time;
    if (cpu.clock == 0 || time_is_never(cpu.local_time))
        return never_time;
    // Gives the same answer before and after a cut: with 100 given and 30 left it is 100 - 30, and
    // after the cut 70 - 0.
    const int32_t n = int32_t(uint32_t(cpu.cycles_running) - uint32_t(*cpu.icount_ptr));
    // A budget raised above the one given counts as no cycles run.
    const uint32_t done = n > 0 ? uint32_t(n) : 0;
    return time_add(cpu.local_time, cycles_span(done, cpu.clock, S / cpu.clock));
}

sim_time scheduler_exec_time(const scheduler& s) { return s.executing ? exec_time_now(*s.executing) : s.base_time; }

// During a callback the time is the timer's own expiry, even if base_time is already later, so
// delays set there count from the exact due time.
sim_time scheduler_now(const scheduler& s) { return s.firing_timer ? s.firing_expire : scheduler_exec_time(s); }

bool exec_is_running(const execute_state& cpu) { return cpu.scheduler && cpu.scheduler->executing == &cpu; }

void exec_cut_slice(execute_state& cpu)
{
    if (!exec_is_running(cpu) || !cpu.icount_ptr)
        return;
    const int32_t r = *cpu.icount_ptr;
    // The remainder moves from cycles_running to cycles_stolen, which keeps both exec_time_now and
    // the count in run_cpu_to right. A second cut finds a remainder of 0 and changes nothing.
    cpu.cycles_running -= r;
    cpu.cycles_stolen += r;
    *cpu.icount_ptr = 0;
}

void scheduler_insert_timer(scheduler& s, sim_timer* timer)
{
    // Disabled timers and those that never expire go to the front of the unsorted inactive list,
    // so the active list holds just timers that can come due.
    if (!timer->enabled || time_is_never(timer->expire)) {
        timer->in_active_list = 0;
        timer->prev = nullptr;
        timer->next = s.inactive;
        if (s.inactive)
            s.inactive->prev = timer;
        s.inactive = timer;
        return;
    }
    timer->in_active_list = 1;
    sim_timer* prev = nullptr;
    sim_timer* at = s.active;
    // Steps past equal expiries, so timers due at the same time fire in the order they were
    // inserted.
    while (at && !(at->expire > timer->expire)) {
        prev = at;
        at = at->next;
    }
    timer->prev = prev;
    timer->next = at;
    if (at)
        at->prev = timer;
    if (prev)
        prev->next = timer;
    else
        s.active = timer;
}

void scheduler_unlink_timer(scheduler& s, sim_timer* timer)
{
    // A timer without a prev is either the head of one of the lists or in neither; in the latter
    // case, with both links null, nothing changes.
    if (timer->prev)
        timer->prev->next = timer->next;
    else if (s.active == timer)
        s.active = timer->next;
    else if (s.inactive == timer)
        s.inactive = timer->next;
    if (timer->next)
        timer->next->prev = timer->prev;
    timer->next = nullptr;
    timer->prev = nullptr;
}

sim_timer* timer_alloc(scheduler& s, timer_callback callback, void* user, int32_t id)
{
    auto* timer = new sim_timer{};
    timer->scheduler = &s;
    timer->callback = callback;
    timer->user = user;
    timer->id = id;
    timer->period = never_time;
    timer->expire = never_time;
    timer->start = scheduler_now(s);
    scheduler_insert_timer(s, timer);
    return timer;
}

void timer_adjust(sim_timer* timer, sim_time delay, int32_t param, sim_time period)
{
    scheduler& s = *timer->scheduler;
    // Tells scheduler_fire_timers that the callback has already placed its timer, so it must not
    // be moved again.
    if (s.firing_timer == timer)
        s.firing_rearmed = 1;
    timer->param = param;
    timer->enabled = 1;
    timer->start = scheduler_now(s);
    // A negative delay makes the timer due now.
    if (delay.seconds < 0)
        delay = sim_time{};
    timer->expire = time_add(timer->start, delay);
    timer->period = period;
    scheduler_unlink_timer(s, timer);
    scheduler_insert_timer(s, timer);
    // The new earliest timer may be due before the running slice ends, so the slice stops here and
    // the next target takes it into account.
    if (s.active == timer)
        scheduler_cut_slice(s);
}

sim_timer* timer_transient(scheduler& s, timer_callback callback, void* user, int32_t param, int32_t id)
{
    sim_timer* timer;
    // Spent transient timers are reused, so a pointer to one must not be kept after it has fired.
    if (s.free_timers.empty()) {
        timer = new sim_timer{};
    } else {
        timer = s.free_timers.back();
        s.free_timers.pop_back();
        *timer = sim_timer{};
    }
    timer->scheduler = &s;
    timer->period = never_time;
    timer->callback = callback;
    timer->user = user;
    timer->param = param;
    timer->id = id;
    timer->transient = 1;
    timer->start = scheduler_now(s);
    timer->expire = timer->start;
    timer->enabled = !time_is_never(timer->start);
    scheduler_insert_timer(s, timer);
    if (s.active == timer)
        scheduler_cut_slice(s);
    return timer;
}

bool timer_enable(sim_timer* timer, bool enable)
{
    // Only the flag and the list change; start and expire stay, so a timer enabled after its
    // expiry has passed is due at once.
    const bool previous = timer->enabled != 0;
    if (previous == enable)
        return previous;
    timer->enabled = enable;
    scheduler_unlink_timer(*timer->scheduler, timer);
    scheduler_insert_timer(*timer->scheduler, timer);
    return previous;
}

sim_time timer_remaining(const sim_timer* timer)
{
    const sim_time now = scheduler_now(*timer->scheduler);
    if (timer->expire <= now)
        return sim_time{};
    if (time_is_never(timer->expire))
        return never_time;
    return time_sub(timer->expire, now);
}

sim_time timer_elapsed(const sim_timer* timer)
{
    const sim_time now = scheduler_now(*timer->scheduler);
    if (time_is_never(now))
        return never_time;
    return time_sub(now, timer->start);
}

void timer_free(sim_timer* timer) { delete timer; }

void scheduler_release_timers(scheduler& s)
{
    for (sim_timer* list : {s.active, s.inactive}) {
        while (list) {
            // Read before the delete, which takes the link with it.
            sim_timer* next = list->next;
            delete list;
            list = next;
        }
    }
    for (sim_timer* timer : s.free_timers)
        delete timer;
    s.active = nullptr;
    s.inactive = nullptr;
    s.free_timers.clear();
}

void scheduler_add_quantum(scheduler& s, int64_t quantum, sim_time duration)
{
    const sim_time now = scheduler_now(s);
    const sim_time expire = time_add(now, duration);
    // Expired entries go first, so the merge below cannot extend a dead one.
    std::erase_if(s.quanta, [&](const quantum_entry& q) { return q.expire <= now; });
    // The kept entries are sorted by requested length; find the last one not
    // longer than the new quantum.
    auto after = std::upper_bound(s.quanta.begin(), s.quanta.end(), quantum,
                                  [](int64_t q, const quantum_entry& e) { return q < e.requested; });
    // A request of the same length keeps one entry with the later expiry; a shorter duration does
    // not bring the end forward.
    if (after != s.quanta.begin() && std::prev(after)->requested == quantum) {
        quantum_entry& same = *std::prev(after);
        if (expire > same.expire)
            same.expire = expire;
        return;
    }
    s.quanta.insert(after, quantum_entry{quantum, std::max(s.min_quantum, quantum), expire});
}

void scheduler_set_min_quantum(scheduler& s, int64_t attoseconds)
{
    s.min_quantum = attoseconds;
    for (quantum_entry& q : s.quanta)
        q.actual = std::max(q.requested, attoseconds);
}

void scheduler_rebuild_cpu_list(scheduler& s)
{
    execute_state* running = nullptr;
    execute_state** running_tail = &running;
    execute_state* suspended = nullptr;
    execute_state** suspended_tail = &suspended;
    for (execute_state* cpu : s.cpus) {
        // Each tail points at the link to fill next, so both chains keep registration order. The
        // suspended chain is joined after the running one, and becomes the whole list if no CPU is
        // running.
        execute_state**& tail = cpu->suspend == 0 ? running_tail : suspended_tail;
        *tail = cpu;
        tail = &cpu->next;
    }
    *suspended_tail = nullptr;
    *running_tail = suspended;
    s.cpu_list = running;
}

void scheduler_timeslice(scheduler& s)
{
    if (s.quanta.empty())
        return;
    if (!s.cpu_list)
        scheduler_rebuild_cpu_list(s);
    // Only the front is checked, as it sets the slice length. The last entry stays even when
    // expired, so there is always a length to use.
    while (s.quanta.size() > 1 && s.quanta.front().expire <= s.base_time)
        s.quanta.erase(s.quanta.begin());

    while (s.active && s.active->expire > s.base_time) {
        const int64_t length = s.quanta.front().actual;
        sim_time target = time_add(s.base_time, sim_time{int32_t(length / S), length % S});
        if (s.active->expire < target)
            target = s.active->expire;
        // Done before the walk, because a rebuild rewrites the next links the walk follows.
        if (s.suspend_changes)
            scheduler_commit_suspends(s);
        for (execute_state* cpu = s.cpu_list; cpu; cpu = cpu->next) {
            // The seconds test is needed because run_cpu_to compares attoseconds: a CPU at 2.1 s
            // with a target of 1.5 s would otherwise seem 0.4 s behind.
            if ((cpu->suspend == 0 || cpu->eat_cycles) && cpu->local_time.seconds <= target.seconds)
                target = run_cpu_to(s, *cpu, target);
        }
        // With no CPU executing, scheduler_now falls back to base_time.
        s.executing = nullptr;
        s.base_time = target;
    }
    scheduler_fire_timers(s);
}

void scheduler_fire_timers(scheduler& s)
{
    while (s.active && s.active->expire <= s.base_time) {
        sim_timer* timer = s.active;
        const bool was_enabled = timer->enabled != 0;
        // A one-shot timer is disabled before its callback, so a timer_adjust inside the callback
        // can enable it again and have that last.
        if (is_zero(timer->period) || time_is_never(timer->period))
            timer->enabled = 0;
        s.firing_rearmed = 0;
        s.firing_timer = timer;
        s.firing_expire = timer->expire;
        if (was_enabled && timer->callback) {
            timer->callback(timer->user, timer->param);
            // timer_adjust has already relinked the timer with its new expiry; going on would
            // overwrite it.
            if (s.firing_rearmed)
                continue;
        }
        scheduler_unlink_timer(s, timer);
        if (timer->transient) {
            timer->callback = nullptr;
            s.free_timers.push_back(timer);
            continue;
        }
        timer->start = timer->expire;
        // The next expiry counts from the last one, not from base_time, so a periodic timer does
        // not drift, and one that is several periods late fires once for each.
        timer->expire = time_add(timer->expire, timer->period);
        scheduler_insert_timer(s, timer);
    }
    s.firing_timer = nullptr;
}

bool scheduler_quanta_valid(const scheduler& s)
{
    // A slice length of zero would leave the target at base_time, and the loop in
    // scheduler_timeslice would never reach the next timer.
    if (s.min_quantum <= 0)
        return false;
    return std::all_of(s.quanta.begin(), s.quanta.end(), [&](const quantum_entry& q) {
        return q.requested > 0 && q.actual == std::max(q.requested, s.min_quantum);
    });
}
