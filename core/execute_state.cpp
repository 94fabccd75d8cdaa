/*
 * Queues changes to a CPU's input lines and turns halts, resets, sleeps and triggers into pending
 * suspend reasons. A line change waits in its line's queue until a transient timer, due at the
 * current time, applies it; a full queue is applied at once to make room. Suspending and resuming
 * edit next_suspend, set suspend_changes and cut the running slice, and the scheduler copies the
 * mask into suspend before its next pass over the CPUs. exec_register has to come first, because
 * these paths go through the record's scheduler pointer.
 */
#include "core/execute_state.h"

namespace {

// Numbers the sleeps of every CPU: 0 to 255, process-wide.
int32_t sleep_trigger_counter = 0;

void apply_reset_line(execute_state& cpu, uint8_t state)
{
    if (state == LINE_ASSERT) {
        exec_suspend(cpu, SUSPEND_RESET, true);
        return;
    }
    // Every state but assert releases the reset, and only if the reason is still set, so a second
    // clear does not reset the CPU again.
    if (!(cpu.next_suspend & SUSPEND_RESET))
        return;
    exec_prepare_reset(cpu);
    if (cpu.reset)
        cpu.reset(cpu.user);
    exec_clear_line_vectors(cpu);
    // exec_prepare_reset keeps the mask of a CPU that is disabled or has no clock, so the reset
    // reason is dropped here by itself.
    cpu.next_suspend &= ~SUSPEND_RESET;
    cpu.scheduler->suspend_changes = 1;
    exec_cut_slice(cpu);
}

void apply_halt_line(execute_state& cpu, uint8_t state)
{
    if (state == LINE_ASSERT)
        exec_suspend(cpu, SUSPEND_HALT, true);
    else if (state == LINE_CLEAR)
        exec_resume(cpu, SUSPEND_HALT);
}

}  // namespace

void exec_register(execute_state& cpu, scheduler& s, const char* tag, uint32_t clock)
{
    cpu.scheduler = &s;
    cpu.tag = tag;
    cpu.clock = clock;
    cpu.cycles_per_second = clock;
    // A CPU without a clock has no cycle time; its local time follows the slices.
    cpu.attoseconds_per_cycle = clock ? ATTOSECONDS_PER_SECOND / clock : 0;
    int64_t divisor = cpu.attoseconds_per_cycle;
    uint8_t shift = 0;
    // Scales the cycle time down to 31 bits for the slice division. At 1,000,000 Hz a cycle is
    // 10^12 attoseconds, which gives divisor 1,953,125,000 and shift 9.
    while (divisor > 0x7FFFFFFF) {
        divisor >>= 1;
        shift++;
    }
    cpu.divisor = uint32_t(divisor);
    cpu.divshift = shift;
    cpu.suspend = SUSPEND_RESET;
    for (int i = 0; i < EXEC_LINE_COUNT; i++)
        cpu.lines[i].line = i;
    s.cpus.push_back(&cpu);
}

void exec_suspend(execute_state& cpu, uint32_t reasons, bool eat)
{
    cpu.next_suspend |= reasons;
    cpu.next_eat_cycles = eat;
    cpu.scheduler->suspend_changes = 1;
    exec_cut_slice(cpu);
}

void exec_resume(execute_state& cpu, uint32_t reasons)
{
    cpu.next_suspend &= ~reasons;
    cpu.scheduler->suspend_changes = 1;
    exec_cut_slice(cpu);
}

void exec_prepare_reset(execute_state& cpu)
{
    cpu.total_cycles = 0;
    if (cpu.disabled) {
        exec_suspend(cpu, SUSPEND_DISABLE, true);
    } else if (cpu.clock != 0) {
        // Drops every reason at once, halt and trigger waits included.
        cpu.next_suspend = 0;
        cpu.scheduler->suspend_changes = 1;
        exec_cut_slice(cpu);
    }
}

void exec_clear_line_vectors(execute_state& cpu)
{
    for (exec_line& l : cpu.lines) {
        l.stored_vector = 0;
        l.current_vector = 0;
    }
}

void exec_queue_line_state(execute_state& cpu, int32_t line, int32_t state)
{
    exec_line& l = cpu.lines[line];
    // Read before the flush below: a full queue already has its timer, so no second one is made.
    const bool was_empty = l.queue_count == 0;
    if (l.queue_count == EXEC_LINE_QUEUE_SIZE)
        exec_apply_input_events(cpu, line);  // the pending timer applies the rest
    // Vector 0x40 with assert packs to 0x4001. The shift is done unsigned because the vector may
    // be negative.
    l.queue[l.queue_count++] = int32_t(uint32_t(l.stored_vector) << 8) | (state & 0xFF);
    if (was_empty)
        timer_transient(*cpu.scheduler, exec_line_events_due, &cpu, line, 1);
}

void exec_apply_input_events(execute_state& cpu, int32_t line)
{
    exec_line& l = cpu.lines[line];
    // The count is read again on each turn, so a change that a callback queues on this line while
    // there is room is applied in this same pass.
    for (int32_t i = 0; i < l.queue_count; i++) {
        const int32_t event = l.queue[i];
        l.state = uint8_t(event & 0xFF);
        l.current_vector = event >> 8;
        if (line == EXEC_LINE_RESET)
            apply_reset_line(cpu, l.state);
        else if (line == EXEC_LINE_HALT)
            apply_halt_line(cpu, l.state);
        else if (cpu.set_line)
            cpu.set_line(cpu.user, line, l.state == LINE_CLEAR ? 0 : 1);
    }
    l.queue_count = 0;
}

void exec_line_events_due(void* user, int32_t line)
{
    exec_apply_input_events(*static_cast<execute_state*>(user), line);
}

int32_t exec_acknowledge_line(execute_state& cpu, int32_t line)
{
    exec_line& l = cpu.lines[line];
    const int32_t vector = l.current_vector;
    // A held line drops itself once acknowledged; an asserted one stays up until a clear is
    // queued.
    if (l.state == LINE_HOLD) {
        if (cpu.set_line)
            cpu.set_line(cpu.user, line, 0);
        l.state = LINE_CLEAR;
    }
    return vector;
}

void exec_wait_trigger(execute_state& cpu, int32_t id, bool eat)
{
    exec_suspend(cpu, SUSPEND_TRIGGER, eat);
    cpu.wait_trigger = id;
}

void exec_sleep_for(execute_state& cpu, sim_time duration)
{
    // Ids run from -4000 to -3745 and then repeat, so a trigger left from a recent sleep does not
    // match the current one.
    const int32_t id = sleep_trigger_counter - 4000;
    exec_wait_trigger(cpu, id, true);
    timer_adjust(cpu.sleep_timer, duration, id, never_time);
    sleep_trigger_counter = (sleep_trigger_counter + 1) % 256;
}

void exec_trigger(execute_state& cpu, int32_t id)
{
    // The slice ends even when the id does not match and nothing wakes.
    exec_cut_slice(cpu);
    if (!(cpu.next_suspend & SUSPEND_TRIGGER) || id != cpu.wait_trigger)
        return;
    cpu.next_suspend &= ~SUSPEND_TRIGGER;
    cpu.scheduler->suspend_changes = 1;
    exec_cut_slice(cpu);
    cpu.wait_trigger = 0;
}

int32_t exec_sleep_counter_get() { return sleep_trigger_counter; }
void exec_sleep_counter_set(int32_t value) { sleep_trigger_counter = value; }

bool exec_lines_valid(const execute_state& cpu)
{
    for (const exec_line& l : cpu.lines) {
        // A count of 32 is valid: the queue is full, and the next change flushes it before
        // storing.
        if (l.queue_count < 0 || l.queue_count > EXEC_LINE_QUEUE_SIZE)
            return false;
    }
    return true;
}

bool exec_line_index_valid(int32_t line) { return line >= 0 && line < EXEC_LINE_COUNT; }
