// Execution state: suspending and resuming a CPU, its input lines with
// queued changes, triggers and sleeps, over the record of execute_record.h.
#pragma once

#include <cstdint>

#include "core/execute_record.h"
#include "core/scheduler.h"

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
