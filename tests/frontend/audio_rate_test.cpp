// The game's rate to the device's: the resampler's pitch, level and frame
// counts, and the level control against a simulated device whose clock is
// off, which takes whole buffers at a time from the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/host/audio_level.h"
#include "frontend/host/audio_resampler.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Resamples seconds of a sine (left) and its negation (right) from 16 kHz in
// frames of 267, at a fixed ratio; returns the output's frames.
std::vector<int16_t> resample_sine(audio_resampler_state* r, double hz, double amplitude, double seconds, double ratio,
                                   int channels)
{
    std::vector<int16_t> out, chunk(4096 * 8), frame(267 * 2);
    const int frames = int(seconds * 16000 / 267);
    for (int f = 0, n = 0; f < frames; f++) {
        for (int i = 0; i < 267; i++, n++) {
            const double v = std::round(amplitude * std::sin(2 * PI * hz * n / 16000));
            frame[2 * i] = int16_t(v);
            frame[2 * i + 1] = int16_t(-v);
        }
        EXPECT_EQ(audio_resampler_put(r, frame.data(), 267), 267u);
        const size_t made = audio_resampler_get(r, ratio, chunk.data(), chunk.size() / size_t(channels));
        out.insert(out.end(), chunk.begin(), chunk.begin() + long(made) * channels);
    }
    return out;
}

// Frequency from the zero crossings and peak of one channel, past the
// first 10 ms.
void measure(const std::vector<int16_t>& v, int channels, int channel, int rate, double* hz, double* peak)
{
    size_t crossings = 0, first = 0, last = 0;
    *peak = 0;
    for (size_t f = size_t(rate / 100) + 1; f < v.size() / size_t(channels); f++) {
        const int16_t a = v[(f - 1) * channels + channel], b = v[f * channels + channel];
        *peak = std::max(*peak, std::fabs(double(b)));
        if ((a < 0) != (b < 0)) {
            if (!crossings)
                first = f;
            last = f;
            crossings++;
        }
    }
    *hz = crossings > 1 ? (crossings - 1) / 2.0 / (double(last - first) / rate) : 0;
}

TEST(AudioResampler, KeepsPitchLevelAndChannelsAtEachDeviceRate)
{
    struct Case {
        int rate, channels;
        double ratio;
    } cases[] = {{48000, 2, 1.0}, {44100, 2, 1.0}, {48000, 1, 1.0},  {48000, 4, 1.0},
                 {22050, 2, 1.0}, {11025, 2, 1.0}, {48000, 2, 1.005}};
    for (const Case& c : cases) {
        audio_resampler_state r{};
        audio_resampler_reset(&r, 16000, c.rate, c.channels);
        const std::vector<int16_t> out = resample_sine(&r, 1000, 12000, 1.0, c.ratio, c.channels);
        // 59 frames of 267 in, at the device rate times the ratio out, less
        // the half filter still held back.
        EXPECT_NEAR(double(out.size() / size_t(c.channels)), (59 * 267 - 15) * c.rate / 16000.0 * c.ratio, 3.0)
            << c.rate;
        double hz = 0, peak = 0;
        measure(out, c.channels, 0, c.rate, &hz, &peak);
        if (c.channels == 1) {
            EXPECT_LE(peak, 1.0) << "mono is the mean of opposite sides";
            continue;
        }
        EXPECT_NEAR(hz, 1000.0 / c.ratio, 1.0) << c.rate << " " << c.ratio;
        EXPECT_NEAR(peak, 12000, 12000 * 0.002) << c.rate;
        for (int ch = 1; ch < c.channels; ch++)  // right, then left and right again
            for (size_t f = 0; f < out.size() / size_t(c.channels); f += 97)
                EXPECT_EQ(out[f * c.channels + ch], ch % 2 ? int16_t(-out[f * c.channels]) : out[f * c.channels])
                    << c.channels << " " << ch;
    }
}

TEST(AudioResampler, SteadyLevelPassesExactlyAndResetDropsWhatIsHeld)
{
    audio_resampler_state r{};
    audio_resampler_reset(&r, 16000, 48000, 2);
    std::vector<int16_t> in(267 * 2, 1000), out(4096 * 2);
    std::vector<int16_t> got;
    for (int f = 0; f < 4; f++) {
        audio_resampler_put(&r, in.data(), 267);
        const size_t made = audio_resampler_get(&r, 1.0, out.data(), 4096);
        got.insert(got.end(), out.begin(), out.begin() + long(made) * 2);
    }
    ASSERT_GT(got.size(), 200u);
    for (size_t i = 200; i < got.size(); i++)  // past the filter's rise from silence
        ASSERT_EQ(got[i], 1000) << i;
    audio_resampler_reset(&r, 16000, 48000, 2);
    EXPECT_EQ(audio_resampler_get(&r, 1.0, out.data(), 4096), 0u);
}

// A device that takes a buffer whenever its clock says one has played,
// against pushes of one frame's sound at 60 frames a second.
struct device_run {
    double min_queue = 1e9, max_queue = 0, mean_ratio_last_second = 0;
    int underruns = 0;
};

device_run simulate(int latency_ms, double clock_error, double seconds)
{
    const int buffer = latency_ms < 24 ? 256 : latency_ms < 44 ? 512 : latency_ms < 88 ? 1024 : 4096;
    const double target = latency_ms * 48.0, per_frame = 48000.0 / 60, device_rate = 48000 * (1 + clock_error);
    audio_level_control c{};
    audio_level_reset(&c, target);
    double queue = target, device_clock = 0, ratio_sum = 0;
    device_run run;
    const int frames = int(seconds * 60);
    for (int f = 0; f < frames; f++) {
        const double now = f / 60.0;                          // the first push comes with the refill, at 0
        while (device_clock + buffer / device_rate <= now) {  // the device takes whole buffers
            device_clock += buffer / device_rate;
            if (queue < buffer)
                run.underruns++;
            queue = std::max(0.0, queue - buffer);
        }
        const double ratio = audio_level_ratio(&c, queue);
        EXPECT_LE(std::fabs(ratio - 1), AUDIO_RATE_MAX_DEVIATION + 1e-12);
        if (f >= frames - 60)
            ratio_sum += ratio;
        queue += per_frame * ratio;
        if (f >= 600) {  // after ten seconds of settling
            run.min_queue = std::min(run.min_queue, queue);
            run.max_queue = std::max(run.max_queue, queue);
        }
    }
    run.mean_ratio_last_second = ratio_sum / 60;
    return run;
}

TEST(AudioLevelControl, HoldsTheQueueNearTheTargetWhenTheClocksDiffer)
{
    for (int latency : {16, 64, 250})
        for (double error : {-0.004, -0.001, 0.0, 0.001, 0.004}) {
            const device_run run = simulate(latency, error, 120);
            const double target = latency * 48.0, frame = 800;
            EXPECT_EQ(run.underruns, 0) << latency << " " << error;
            // Queued after a push: within the target plus a frame, less the
            // buffer the device takes, and the small offset that holds the
            // correction.
            EXPECT_GT(run.min_queue, 0) << latency << " " << error;
            EXPECT_LT(run.max_queue, target * 1.1 + frame + 4096) << latency << " " << error;
            EXPECT_NEAR(run.mean_ratio_last_second, 1 + error, 0.0005) << latency << " " << error;
        }
}

TEST(AudioLevelControl, CorrectsAtMostHalfAPerCent)
{
    audio_level_control c{};
    audio_level_reset(&c, 3072);
    double ratio = 1;
    for (int i = 0; i < 1000; i++)
        ratio = audio_level_ratio(&c, 0);
    EXPECT_DOUBLE_EQ(ratio, 1 + AUDIO_RATE_MAX_DEVIATION);
    for (int i = 0; i < 1000; i++)
        ratio = audio_level_ratio(&c, 30000);
    EXPECT_DOUBLE_EQ(ratio, 1 - AUDIO_RATE_MAX_DEVIATION);
    audio_level_reset(&c, 3072);
    EXPECT_DOUBLE_EQ(audio_level_ratio(&c, 3072), 1.0);
}

}  // namespace
