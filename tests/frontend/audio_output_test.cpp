#include "frontend/audio/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/temp_folder.h"
#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "platform/log.h"

namespace {

TEST(AudioOutput, BufferSizeForLatency)
{
    const int32_t cases[][2] = {{16, 256},  {23, 256},  {24, 512},   {43, 512},   {44, 1024},
                                {87, 1024}, {88, 2048}, {171, 2048}, {172, 4096}, {250, 4096}};
    for (const auto& c : cases)
        EXPECT_EQ(audio_buffer_frames(c[0]), c[1]) << c[0];
}

TEST(AudioOutput, GainAndScaling)
{
    struct Case {
        int32_t volume, mute, gain;
        int16_t in, out;
        // clang-format off
    } cases[] = {
        {100, 0, 256, 1000, 1000},  {100, 0, 256, -32768, -32768}, {50, 0, 128, 1000, 500},
        {80, 0, 204, 1000, 796},    {50, 0, 128, -3, -2},          {50, 0, 128, 3, 1},
        {100, 1, 0, 32767, 0},      {0, 0, 0, 1000, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const int32_t g = audio_gain(c.volume, c.mute);
        EXPECT_EQ(g, c.gain) << c.volume;
        int16_t out = 0;
        audio_scale(&c.in, &out, 1, g);
        EXPECT_EQ(out, c.out) << c.volume << " " << c.in;
    }
    EXPECT_EQ(audio_queue_bound(64, 192000), 32256);  // 168 ms at 48 kHz stereo 16-bit
    EXPECT_EQ(audio_queue_bound(64, 999), -1);
}

// The frontend's audio against SDL's disk driver, whose output file holds
// exactly what the device played.
class DiskAudio : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        memset(&fe, 0, sizeof fe);
        adapter.sample_rate = 16000;
        fe.adapter = &adapter;
        fe.settings.volume = 100;
        fe.settings.latency_ms = 250;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", at("out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        log_open(at("log.txt").c_str());
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        audio_close();
        SDL_Quit();
        log_close();
        fe_seams.adjust_audio_spec = nullptr;
        temp_folder_test::TearDown();
    }
    // A 1 kHz tone at 16 kHz, in frames of 267 pairs.
    void push_tone(double seconds)
    {
        std::vector<int16_t> frame(267 * 2);
        const int frames = int(seconds * 16000 / 267);
        for (int f = 0; f < frames; f++) {
            for (int i = 0; i < 267; i++) {
                const double t = double(phase++) / 16000.0;
                frame[i * 2] = frame[i * 2 + 1] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000 * t)));
            }
            fe.frames_played++;
            audio_push_frame(frame.data(), 267);
        }
    }
    // The left channel of everything the device played, once it has played
    // all that was queued.
    std::vector<int16_t> played_left()
    {
        while (SDL_GetQueuedAudioSize(fe.audio_device) > 0)
            SDL_Delay(5);
        SDL_Delay(50);
        audio_close();
        const std::string raw = read_text(at("out.raw"));
        std::vector<int16_t> left;
        for (size_t i = 0; i + 3 < raw.size(); i += 4) {
            int16_t v;
            memcpy(&v, raw.data() + i, 2);
            left.push_back(v);
        }
        return left;
    }
    // The tone's frequency in the written file, from the zero crossings of
    // its sounding part; rate is the device's.
    double written_frequency(int rate)
    {
        const std::vector<int16_t> left = played_left();
        size_t first = 0, last = left.size();
        while (first < last && std::abs(left[first]) < 2000)
            first++;
        while (last > first && std::abs(left[last - 1]) < 2000)
            last--;
        int crossings = 0;
        size_t first_cross = 0, last_cross = 0;
        for (size_t i = first + 1; i < last; i++)
            if ((left[i - 1] < 0) != (left[i] < 0)) {
                if (!crossings)
                    first_cross = i;
                last_cross = i;
                crossings++;
            }
        if (crossings < 2)
            return 0;
        return (crossings - 1) / 2.0 / (double(last_cross - first_cross) / rate);
    }
    game_adapter adapter{};
    uint64_t phase = 0;
};

TEST_F(DiskAudio, ToneKeepsItsPitchAt48k)
{
    audio_open();
    ASSERT_NE(fe.audio_device, 0u);
    EXPECT_EQ(fe.audio_spec.freq, 48000);
    audio_pause(true);  // queue the whole tone, behind the latency target's silence, before the device plays it
    push_tone(0.25);
    EXPECT_EQ(fe.audio_drops, 0);
    audio_pause(false);
    EXPECT_NEAR(written_frequency(48000), 1000.0, 10.0);
    EXPECT_EQ(fe.audio_underruns, 0);  // up to frame 120 an empty queue is not counted
    EXPECT_NE(read_text(at("log.txt")).find("audio: 48000 Hz, 2 ch, buffer 4096 samples, target latency 250 ms"),
              std::string::npos);
}

TEST_F(DiskAudio, ToneKeepsItsPitchWhenTheDeviceGrants44k)
{
    fe_seams.adjust_audio_spec = [](SDL_AudioSpec* s) { s->freq = 44100; };
    audio_open();
    ASSERT_NE(fe.audio_device, 0u);
    ASSERT_EQ(fe.audio_spec.freq, 44100);
    audio_pause(true);
    push_tone(0.4);
    audio_pause(false);
    EXPECT_NEAR(written_frequency(44100), 1000.0, 10.0);
}

TEST_F(DiskAudio, LongQueueDropsChunksAndADryQueueCountsAfterFrame120)
{
    fe.settings.latency_ms = 16;
    audio_open();
    ASSERT_NE(fe.audio_device, 0u);
    audio_pause(true);
    push_tone(0.5);
    EXPECT_GT(fe.audio_drops, 0);
    const int64_t bound = audio_queue_bound(16, 192000);
    EXPECT_LE(int64_t(SDL_GetQueuedAudioSize(fe.audio_device)), bound + 16384);
    audio_clear();
    EXPECT_EQ(SDL_GetQueuedAudioSize(fe.audio_device), 0u);  // at once

    // The push after a clear fills the queue to the target first: its empty
    // queue is no underrun, even late in a game.
    const Uint32 target = 16 * 48 * 4;  // 16 ms at 48 kHz, stereo 16-bit
    std::vector<int16_t> frame(267 * 2, 100);
    fe.frames_played = 500;
    audio_push_frame(frame.data(), 267);
    EXPECT_GE(SDL_GetQueuedAudioSize(fe.audio_device), target);
    EXPECT_EQ(fe.audio_underruns, 0);
    // A device that ran dry counts from frame 121 on and gets its cushion back.
    for (uint64_t played : {120, 121}) {
        SDL_ClearQueuedAudio(fe.audio_device);
        fe.frames_played = played;
        audio_push_frame(frame.data(), 267);
        EXPECT_GE(SDL_GetQueuedAudioSize(fe.audio_device), target) << played;
    }
    EXPECT_EQ(fe.audio_underruns, 1);
}

TEST_F(DiskAudio, SoundAfterAClearStartsFromSilenceWithoutAJump)
{
    audio_open();
    audio_pause(true);
    push_tone(0.2);
    audio_clear();  // as the menu opens: everything queued goes at once
    EXPECT_EQ(SDL_GetQueuedAudioSize(fe.audio_device), 0u);
    phase = 4;  // the game goes on at the tone's peak
    push_tone(0.2);
    audio_pause(false);
    const std::vector<int16_t> left = played_left();
    // Up to the tone's last peak (where the sound simply stops after it),
    // no step is steeper than the tone's own, 12000 * 2 pi / 48 = 1571.
    size_t last_peak = 0;
    int loud = 0;
    for (size_t i = 0; i < left.size(); i++)
        if (std::abs(left[i]) > 11000) {
            last_peak = i;
            loud++;
        }
    EXPECT_GT(loud, 1000);  // the tone did play
    int largest_step = 0;
    for (size_t i = 1; i <= last_peak; i++)
        largest_step = std::max(largest_step, std::abs(left[i] - left[i - 1]));
    EXPECT_LE(largest_step, 1700);
}

TEST_F(DiskAudio, LongFramesAreCutTo4096Pairs)
{
    audio_open();
    audio_pause(true);
    std::vector<int16_t> frame(5000 * 2, 1000);
    auto output_of = [&](int32_t pairs) {
        audio_clear();
        audio_push_frame(frame.data(), pairs);
        return int64_t(SDL_GetQueuedAudioSize(fe.audio_device));
    };
    const int64_t full = output_of(4096);
    EXPECT_GT(full, output_of(4000));
    EXPECT_EQ(output_of(5000), full);
}

TEST_F(DiskAudio, MutedSoundStillFlowsAsSilence)
{
    fe.settings.mute = 1;
    audio_open();
    audio_pause(true);
    push_tone(0.1);
    EXPECT_GT(SDL_GetQueuedAudioSize(fe.audio_device), 0u);
    audio_pause(false);
    EXPECT_EQ(written_frequency(48000), 0.0);  // nothing but zeros reached the file
    EXPECT_GT(read_text(at("out.raw")).size(), 0u);
}

TEST_F(DiskAudio, UnknownNamedDeviceFallsBackToTheDefault)
{
    // The disk driver takes any name as its file; the dummy driver knows only its default.
    SDL_Quit();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    snprintf(fe.settings.device, sizeof fe.settings.device, "%s", "No Such Speaker");
    audio_open();
    EXPECT_NE(fe.audio_device, 0u);
    EXPECT_NE(read_text(at("log.txt")).find("audio device 'No Such Speaker' unavailable ("), std::string::npos);
    EXPECT_NE(read_text(at("log.txt")).find("); using default"), std::string::npos);
}

TEST_F(DiskAudio, NothingIsPushedWithoutADevice)
{
    std::vector<int16_t> frame(100 * 2, 1000);
    fe.frames_played = 500;
    audio_push_frame(frame.data(), 100);  // before audio_open: no device, no effect
    EXPECT_EQ(fe.audio_underruns, 0);
    audio_clear();
    audio_pause(true);
}

}  // namespace
