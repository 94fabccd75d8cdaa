// Frame pacing arithmetic of the main loop, kept apart from the clock so that
// it can be driven by any time source.
#pragma once

#include <cstdint>

inline constexpr int PACE_MAX_FRAMES = 4;  // frame steps per pass at most

// The frame period in milliseconds.
double pace_period_ms(double frame_rate);

// The accumulator after elapsed_ms more real time: capped at four periods,
// so a stall is never caught up beyond that.
double pace_accumulate(double acc_ms, double elapsed_ms, double period_ms);

// Whether another frame is due in this pass after frames_run of them.
bool pace_frame_due(double acc_ms, double period_ms, int frames_run);

// Display sync applies when chosen, with vsync on, on a 59-61 Hz display
// (refresh_hz <= 0 when the mode cannot be read).
bool pace_display_sync(int32_t pacing, int32_t vsync, int refresh_hz);

// The sleep before the next pass without vsync: whole milliseconds until
// about one before the next frame is due; 0 for none.
uint32_t pace_sleep_ms(double acc_ms, double period_ms);
