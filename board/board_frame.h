// One video frame of the board: the scheduler runs the CPU until vblank,
// then the recompiler gets its once-a-frame turn. Around it the board's
// timer callbacks: vblank (picture copy, IRQ2), line 0, the clock's tick,
// the end of an idle sleep, and the sound stream that brings the YMZ770 up
// to the current emulated time.
#pragma once

#include <cstdint>

#include "core/sim_time.h"

struct board_state;

void board_run_frame(board_state* board);
// Translates the misses the CPU queued; on failure the board goes on with
// the interpreter and keeps the reason in recompiler_status.
void board_check_recompiler(board_state* board);

// The delay from now until the beam reaches line v, pixel h, counted from
// the last vblank start; always in the future (at least half a pixel ahead).
sim_time board_beam_delay(const board_state* board, sim_time now, int32_t v, int32_t h);

void board_vblank(void* user, int32_t param);
void board_scanline0_timer(void* user, int32_t param);
void board_null_timer(void* user, int32_t param);
void board_rtc_tick_timer(void* user, int32_t param);
void board_cpu_trigger_timer(void* user, int32_t param);
void board_sound_timer(void* user, int32_t param);
void board_sound_prewrite(void* user);

// Renders the samples due up to now and appends the chip's second output to
// board_state::samples.
void board_sound_update(board_state* board);
void board_render_screen(board_state* board);
