// Holding the device queue at its latency target. The game makes as many
// samples a second as the device plays only on paper: the two clocks differ
// a little, and passes of the main loop come late. A small change of the
// output rate, at most AUDIO_RATE_MAX_DEVIATION either way (too little to
// hear), steers the smoothed queue level back to the level wanted.
#pragma once

#include "frontend/base/audio_types.h"

inline constexpr double AUDIO_RATE_MAX_DEVIATION = 0.005;

// The queue level a frame's sound should find, for a latency target and the
// device's buffer, in sample frames. The device takes whole buffers, so
// between two takes the queue climbs by up to a buffer above the level it
// is held at; held one buffer below the target, the queue after a push
// stays within the target and that frame's sound, whatever the phase of
// the device's takes, and the device has the target ahead of it on average
// (the queue and its own buffer together).
double audio_level_wanted(double latency_frames, double buffer_frames);

// Starts over at the wanted level, as after the queue was filled up to it.
// push_frames: the sample frames one frame's sound adds, which sets how fast
// a correction moves the level.
void audio_level_reset(audio_level_control* c, double wanted_frames, double push_frames);
// Takes the queue level found before a frame's sound is queued and returns
// the ratio to make output at: above 1 when the queue runs low.
double audio_level_ratio(audio_level_control* c, double queued_frames);
