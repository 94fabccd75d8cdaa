// The audio output's state as the shared record holds it: the control that
// holds the device queue at its latency target and the resampler from the
// game's rate to the device's. Data only; host/ holds what works on it.
#pragma once

#include <cstdint>

inline constexpr int32_t RESAMPLER_HALF_TAPS = 16;    // input frames on each side of an output
inline constexpr int32_t RESAMPLER_PHASES = 256;      // filter rows between two input frames
inline constexpr int32_t RESAMPLER_INPUT_MAX = 4096;  // frames put at once

struct audio_level_control {
    double wanted;      // queued sample frames a frame's sound should find
    double level;       // smoothed queue level, in sample frames
    double full_scale;  // distance from wanted at which the correction is largest
};

struct audio_resampler_state {
    double step;           // input frames per output frame at ratio 1
    int32_t out_channels;  // 1: the mean of left and right; more: left, right, left, ...
    int32_t frames;        // input frames held
    double position;       // of the next output frame, in input frames from input[0]
    float input[(RESAMPLER_INPUT_MAX + 2 * RESAMPLER_HALF_TAPS) * 2];  // stereo
    float taps[(RESAMPLER_PHASES + 1) * 2 * RESAMPLER_HALF_TAPS];
};
