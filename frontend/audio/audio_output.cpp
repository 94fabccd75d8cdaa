/*
 * Turns each frame of game samples into device output: the samples are scaled by the volume, put
 * into the resampler, drawn out at a ratio derived from the current queue level, and queued in
 * chunks. Opening records the granted format and the game's rate, then clears, which resets the
 * resampler and asks the next push for a refill. That refill resets the level control and starts
 * the fade. With no device open the handle is 0, and pushing, clearing and pausing do nothing.
 */
#include "frontend/audio/audio_output.h"

#include <SDL.h>

#include "frontend/audio/audio_level.h"
#include "frontend/audio/audio_resampler.h"
#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "platform/log.h"

int32_t audio_buffer_frames(int32_t latency_ms)
{
    if (latency_ms < 24)
        return 256;
    const int32_t q = latency_ms / 4;
    // s * 2000 / 48000 is the length in milliseconds of 2 * s frames, so this picks the smallest
    // doubling that lasts at least a quarter of the latency. For 60 ms q is 15: 256 gives 10, 512
    // gives 21, and 1024 is returned.
    for (int32_t s = 256; s <= 2048; s *= 2)
        if (s * 2000 / 48000 >= q)
            return 2 * s;
    return 4096;
}

int32_t audio_gain(int32_t volume, int32_t mute) { return mute ? 0 : volume * 256 / 100; }

void audio_scale(const int16_t* in, int16_t* out, size_t values, int32_t gain)
{
    // A gain of 256 returns the input unchanged, and no gain from 0 to 256 can leave the 16-bit
    // range.
    for (size_t i = 0; i < values; i++)
        out[i] = static_cast<int16_t>((int32_t(in[i]) * gain) >> 8);
}

int64_t audio_queue_bound(int32_t latency_ms, int64_t bytes_per_second)
{
    if (bytes_per_second < 1000)
        return -1;
    // Twice the sum of the target and 20 ms: 60 ms at 192000 bytes a second gives 80 * 192 * 2 =
    // 30720 bytes, or 160 ms of sound.
    return (int64_t(latency_ms) + 20) * (bytes_per_second / 1000) * 2;
}

void audio_close()
{
    if (fe.audio_device)
        SDL_CloseAudioDevice(fe.audio_device);
    fe.audio_device = 0;
}

void audio_clear()
{
    if (!fe.audio_device)
        return;
    SDL_ClearQueuedAudio(fe.audio_device);
    audio_resampler_reset(&fe.audio_resampler, fe.audio_resampler_rate, fe.audio_spec.freq, fe.audio_spec.channels);
    fe.audio_refill = 1;
}

void audio_pause(bool paused)
{
    if (fe.audio_device)
        SDL_PauseAudioDevice(fe.audio_device, paused ? 1 : 0);
}

static SDL_AudioDeviceID open_device(const char* name, SDL_AudioSpec* granted)
{
    // The null callback selects queue mode. The format is not among the changes allowed below, so
    // SDL converts if the hardware differs.
    SDL_AudioSpec desired{};
    desired.freq = 48000;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
    desired.samples = static_cast<Uint16>(audio_buffer_frames(fe.settings.latency_ms));
    if (fe_seams.adjust_audio_spec)
        fe_seams.adjust_audio_spec(&desired);
    return SDL_OpenAudioDevice(name, 0, &desired, granted,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
}

void audio_open()
{
    audio_close();
    if (!SDL_WasInit(SDL_INIT_AUDIO))  // start-up has logged why
        return;
    SDL_AudioSpec granted{};
    const char* name = fe.settings.device;
    if (name[0]) {
        fe.audio_device = open_device(name, &granted);
        if (!fe.audio_device)
            log_printf("audio device '%s' unavailable (%s); using default", name, SDL_GetError());
    }
    if (!fe.audio_device)
        fe.audio_device = open_device(nullptr, &granted);
    if (!fe.audio_device) {
        log_printf("audio disabled: %s", SDL_GetError());
        return;
    }
    fe.audio_spec = granted;
    fe.audio_resampler_rate = static_cast<int32_t>(fe.adapter->sample_rate + 0.5);
    log_printf("audio: %d Hz, %d ch, buffer %d samples, target latency %d ms", granted.freq, granted.channels,
               granted.samples, fe.settings.latency_ms);
    // Needs the granted spec and the rate set above, since the resampler is reset from both.
    audio_clear();
    SDL_PauseAudioDevice(fe.audio_device, 0);
}

// The queue level, in sample frames, that a frame's sound should find.
static int64_t wanted_frames()
{
    const double latency = double(fe.settings.latency_ms) * fe.audio_spec.freq / 1000;
    return int64_t(audio_level_wanted(latency, fe.audio_spec.samples));
}

// Queues silence until a frame's sound finds the queue at the wanted level,
// and lets the sound that follows fade in rather than start with a jump.
// Done by the first push after the device was opened or cleared, and
// whenever the queue is found empty: a device that ran dry gets its cushion
// back at once, not over many seconds of rate correction.
static void fill_to_wanted(int64_t frame_bytes, double push_frames)
{
    static const uint8_t silence[4096] = {};  // signed 16-bit: silence is 0
    int64_t missing = wanted_frames() * frame_bytes - int64_t(SDL_GetQueuedAudioSize(fe.audio_device));
    // Whole frames only, or later samples would land in the wrong channel. At 60 ms, 48000 Hz,
    // stereo and a 1024-frame buffer, an empty queue misses 1856 frames, 7424 bytes, queued as
    // 4096 and 3328.
    missing -= missing % frame_bytes;
    while (missing > 0) {
        const int64_t piece = missing < int64_t(sizeof silence) ? missing : int64_t(sizeof silence);
        SDL_QueueAudio(fe.audio_device, silence, Uint32(piece));
        missing -= piece;
    }
    audio_level_reset(&fe.audio_level, double(wanted_frames()), push_frames);
    fe.audio_fade_left = AUDIO_FADE_MS * fe.audio_spec.freq / 1000;
    fe.audio_refill = 0;
}

static void fade_in(int16_t* values, size_t frames, int32_t channels)
{
    const int32_t length = AUDIO_FADE_MS * fe.audio_spec.freq / 1000;
    // The countdown lives in fe, so a fade cut off by a chunk's end goes on in the next. At 48000
    // Hz it runs 192 frames, weighted 0/192 up to 191/192.
    for (size_t f = 0; f < frames && fe.audio_fade_left > 0; f++, fe.audio_fade_left--) {
        const int32_t step = length - fe.audio_fade_left;  // 0 for the first faded frame
        for (int32_t c = 0; c < channels; c++) {
            int16_t& v = values[f * size_t(channels) + size_t(c)];
            v = static_cast<int16_t>(int32_t(v) * step / length);
        }
    }
}

void audio_push_frame(const int16_t* samples, int32_t count)
{
    if (!fe.audio_device || count <= 0)
        return;
    static int16_t scaled[AUDIO_FRAME_MAX * 2];
    static int16_t chunk[AUDIO_CHUNK_BYTES / 2];
    const int32_t n = count < AUDIO_FRAME_MAX ? count : AUDIO_FRAME_MAX;
    audio_scale(samples, scaled, size_t(n) * 2, audio_gain(fe.settings.volume, fe.settings.mute));
    audio_resampler_put(&fe.audio_resampler, scaled, size_t(n));

    const int32_t channels = fe.audio_spec.channels;
    const int64_t frame_bytes = int64_t(channels) * 2;  // opened for signed 16-bit only
    const int64_t bytes_per_second =
        int64_t(channels) * fe.audio_spec.freq * (SDL_AUDIO_BITSIZE(fe.audio_spec.format) / 8);
    const int64_t bound = audio_queue_bound(fe.settings.latency_ms, bytes_per_second);
    const double push_frames =
        fe.audio_resampler_rate > 0 ? double(n) * fe.audio_spec.freq / fe.audio_resampler_rate : 0;
    if (fe.audio_refill)
        fill_to_wanted(frame_bytes, push_frames);
    // Measured after a possible refill and before this frame's sound is queued, then kept for all
    // its chunks.
    const double ratio =
        audio_level_ratio(&fe.audio_level, double(SDL_GetQueuedAudioSize(fe.audio_device)) / double(frame_bytes));
    for (;;) {
        const size_t frames =
            audio_resampler_get(&fe.audio_resampler, ratio, chunk, sizeof chunk / size_t(frame_bytes));
        if (frames == 0)
            break;
        Uint32 queued = SDL_GetQueuedAudioSize(fe.audio_device);
        if (queued == 0) {
            // An empty queue during a game's first 120 frames is refilled but not counted.
            if (fe.frames_played > 120)
                fe.audio_underruns++;
            fill_to_wanted(frame_bytes, push_frames);
            queued = SDL_GetQueuedAudioSize(fe.audio_device);
        }
        fade_in(chunk, frames, channels);
        if (bound >= 0 && queued > bound) {
            fe.audio_drops++;
            // The chunk has already left the resampler, so skipping it discards its sound and lets
            // an overlong queue drain.
            continue;
        }
        SDL_QueueAudio(fe.audio_device, chunk, static_cast<Uint32>(frames * size_t(frame_bytes)));
    }
}
