// How many of the queued mono samples one frame hands out: nothing until
// the queue has filled past 1,199, then a first hand-out that leaves 500,
// then 16,000 / 60.024 a frame (the fraction carried) plus a 32nd of the
// queue's excess over 500; never more than 4,096 nor more than is queued.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t AUDIO_HANDOUT_MAX = 4096;
inline constexpr size_t AUDIO_QUEUE_TARGET = 500;
inline constexpr size_t AUDIO_QUEUE_FILL = 1199;  // hand-out starts above this

struct audio_handout {
    bool started = false;   // the queue has filled once
    double fraction = 0.0;  // part of a sample carried to the next frame
};

// The count for a queue of `queued` samples; advances the hand-out's state.
int32_t audio_handout_count(audio_handout& state, size_t queued);

// A float sample (full scale 1.0) as a 16-bit value, saturating, truncated
// toward zero; NaN gives 0.
int16_t audio_sample_s16(float sample);
