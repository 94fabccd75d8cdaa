/*
 * Plays the game's sound through an SDL device and a stream that converts from the game's rate to
 * the granted format. Each frame is scaled by the volume, put into the stream, and drained from
 * there into the device queue, unless that queue is already too long. Device and stream live in
 * fe; audio_open creates them together and audio_close resets both, so the other calls do nothing
 * while audio is off.
 */
#include "frontend/host/audio_output.h"

#include <SDL.h>

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "platform/log.h"

int32_t audio_buffer_frames(int32_t latency_ms)
{
    if (latency_ms < 24)
        return 256;
    // A quarter of the latency is the length wanted. At 48000 Hz, s * 2000 / 48000 is the duration
    // of 2 * s frames in whole milliseconds. A latency of 60 wants 15: 512 frames last 10, 1024
    // last 21, so 1024 is returned.
    const int32_t q = latency_ms / 4;
    for (int32_t s = 256; s <= 2048; s *= 2)
        if (s * 2000 / 48000 >= q)
            return 2 * s;
    return 4096;
}

// Fixed point with 256 as full volume, matching the shift by 8 in audio_scale: volume 50 gives
// 128, which turns a sample of 1000 into 500.
int32_t audio_gain(int32_t volume, int32_t mute) { return mute ? 0 : volume * 256 / 100; }

void audio_scale(const int16_t* in, int16_t* out, size_t values, int32_t gain)
{
    for (size_t i = 0; i < values; i++)
        out[i] = static_cast<int16_t>((int32_t(in[i]) * gain) >> 8);
}

int64_t audio_queue_bound(int32_t latency_ms, int64_t bytes_per_second)
{
    if (bytes_per_second < 1000)
        return -1;
    // Twice the bytes of the latency plus 20 ms. At 192000 bytes a second and 60 ms this is 80 *
    // 192 * 2 = 30720. The -1 above means no bound, and audio_push_frame then drops nothing.
    return (int64_t(latency_ms) + 20) * (bytes_per_second / 1000) * 2;
}

void audio_close()
{
    if (fe.audio_device)
        SDL_CloseAudioDevice(fe.audio_device);
    // Zeroed so that a second close, or a push after it, finds no device.
    fe.audio_device = 0;
    if (fe.audio_stream)
        SDL_FreeAudioStream(fe.audio_stream);
    fe.audio_stream = nullptr;
}

void audio_clear()
{
    if (fe.audio_device)
        SDL_ClearQueuedAudio(fe.audio_device);
    if (fe.audio_stream)
        SDL_AudioStreamClear(fe.audio_stream);
}

void audio_pause(bool paused)
{
    if (fe.audio_device)
        SDL_PauseAudioDevice(fe.audio_device, paused ? 1 : 0);
}

static SDL_AudioDeviceID open_device(const char* name, SDL_AudioSpec* granted)
{
    SDL_AudioSpec desired{};
    desired.freq = 48000;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
    desired.samples = static_cast<Uint16>(audio_buffer_frames(fe.settings.latency_ms));
    if (fe_seams.adjust_audio_spec)
        fe_seams.adjust_audio_spec(&desired);
    // Rate and channel count may differ from the request, so later code must use granted and not
    // these values.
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
    // Rounds to the nearest whole rate, as the stream takes an integer.
    const int rate = static_cast<int>(fe.adapter->sample_rate + 0.5);
    fe.audio_stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, rate, granted.format, granted.channels, granted.freq);
    if (!fe.audio_stream) {
        log_printf("audio disabled: %s", SDL_GetError());
        // A device without a stream could play nothing, so it is closed again.
        audio_close();
        return;
    }
    log_printf("audio: %d Hz, %d ch, buffer %d samples, target latency %d ms", granted.freq, granted.channels,
               granted.samples, fe.settings.latency_ms);
    // SDL opens devices paused; without this the queue would fill and stay silent.
    SDL_PauseAudioDevice(fe.audio_device, 0);
}

void audio_push_frame(const int16_t* samples, int32_t count)
{
    if (!fe.audio_device || count <= 0 || !fe.audio_stream)
        return;
    static int16_t scaled[AUDIO_FRAME_MAX * 2];
    static uint8_t chunk[16384];
    const int32_t n = count < AUDIO_FRAME_MAX ? count : AUDIO_FRAME_MAX;
    audio_scale(samples, scaled, size_t(n) * 2, audio_gain(fe.settings.volume, fe.settings.mute));
    // Four bytes for each frame: two channels of 16 bits. Frames beyond AUDIO_FRAME_MAX are cut
    // off.
    if (SDL_AudioStreamPut(fe.audio_stream, scaled, n * 4) != 0)
        return;
    const int64_t bytes_per_second =
        int64_t(fe.audio_spec.channels) * fe.audio_spec.freq * (SDL_AUDIO_BITSIZE(fe.audio_spec.format) / 8);
    const int64_t bound = audio_queue_bound(fe.settings.latency_ms, bytes_per_second);
    for (;;) {
        const int got = SDL_AudioStreamGet(fe.audio_stream, chunk, sizeof chunk);
        if (got <= 0)
            break;
        const Uint32 queued = SDL_GetQueuedAudioSize(fe.audio_device);
        // An empty queue counts as an underrun only after 120 played frames, because it is
        // naturally empty at the start.
        if (queued == 0 && fe.frames_played > 120)
            fe.audio_underruns++;
        if (bound >= 0 && queued > bound) {
            fe.audio_drops++;
            // The chunk is already out of the stream, so skipping the queue call discards it and
            // shortens the delay.
            continue;
        }
        SDL_QueueAudio(fe.audio_device, chunk, static_cast<Uint32>(got));
    }
}
