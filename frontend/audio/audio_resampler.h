// The game's stereo sound at its own rate, resampled to the device's rate
// and channel count at a ratio that may change with every call, by a
// windowed-sinc interpolation. It holds back only half its filter (one
// millisecond at 16,000 Hz) and hands out what it can after every put, so
// the device queue gets each frame's sound as it comes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/base/audio_types.h"

// Sets up from in_rate to out_rate with silence behind; also the way to
// drop what it holds.
void audio_resampler_reset(audio_resampler_state* r, int32_t in_rate, int32_t out_rate, int32_t out_channels);
// Appends stereo frames (interleaved signed 16-bit); returns those taken,
// fewer only when more than RESAMPLER_INPUT_MAX are waiting.
size_t audio_resampler_put(audio_resampler_state* r, const int16_t* stereo, size_t frames);
// Makes up to capacity output frames at ratio (output frames per input
// frame, relative to the rates' own) from what is held; returns how many.
size_t audio_resampler_get(audio_resampler_state* r, double ratio, int16_t* out, size_t capacity);
