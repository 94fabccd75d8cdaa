// Holding the device queue at its latency target. The game makes as many
// samples a second as the device plays only on paper: the two clocks differ
// a little, and passes of the main loop come late. A small change of the
// output rate, at most AUDIO_RATE_MAX_DEVIATION either way (too little to
// hear), steers the smoothed queue level back to the target.
#pragma once

#include "frontend/base/audio_types.h"

inline constexpr double AUDIO_RATE_MAX_DEVIATION = 0.005;

// Starts over at the target, as after the queue was filled up to it.
void audio_level_reset(audio_level_control* c, double target_frames);
// Takes the queue level found before a frame's sound is queued and returns
// the ratio to make output at: above 1 when the queue runs low.
double audio_level_ratio(audio_level_control* c, double queued_frames);
