// The game's sound: one output device of the media library in queue mode
// and a stream that resamples from the adapter's rate to what the device
// granted. The device's thread drains the queue; everything here runs on the
// main thread and works on frontend_state's audio fields.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t AUDIO_FRAME_MAX = 4096;     // stereo pairs taken from one frame
inline constexpr int32_t AUDIO_CHUNK_BYTES = 16384;  // taken from the stream at a time
inline constexpr int32_t AUDIO_FADE_MS = 4;          // sound after the silence of a refill fades in

// Closes what is open, then opens the device ("device" setting, else the
// default) and the stream from the current settings, and unpauses it.
void audio_open();
// Queues one frame's count stereo pairs, scaled by the volume, at the rate
// that holds the queue near the latency target. The first push after
// audio_open or audio_clear, and any push that finds the queue empty, first
// queues silence up to the target.
void audio_push_frame(const int16_t* samples, int32_t count);
// Drops what the device and the stream hold; the next push refills.
void audio_clear();
void audio_pause(bool paused);
void audio_close();

// Device buffer in sample frames for a latency target in milliseconds.
int32_t audio_buffer_frames(int32_t latency_ms);
// Gain in 256ths: 0 when muted, else volume * 256 / 100.
int32_t audio_gain(int32_t volume, int32_t mute);
// out[i] = (in[i] * gain) >> 8, rounding toward minus infinity.
void audio_scale(const int16_t* in, int16_t* out, size_t values, int32_t gain);
// Queued bytes above which a chunk is dropped; -1 when there is no bound
// (a device slower than 1000 bytes a second).
int64_t audio_queue_bound(int32_t latency_ms, int64_t bytes_per_second);
