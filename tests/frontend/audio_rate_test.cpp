// The game's rate to the device's: the resampler's pitch, level and frame
// counts, and the level control against a simulated device whose clock is
// off, which takes whole buffers at a time from the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/audio/audio_level.h"
#include "frontend/audio/audio_output.h"
#include "frontend/audio/audio_resampler.h"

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
// against pushes of one frame's sound at 60 frames a second. The queue is
// filled to the wanted level at frame 0, where the device is at the given
// point of its buffer.
struct device_run {
    double min_queue = 1e9;  // just after the device took a buffer
    double max_queue = 0;    // just after a push, past frame 120
    double mean_ratio_at_the_end = 0;  // over the last five seconds, many device buffers
    int underruns = 0;
};

device_run simulate(int latency_ms, int rate, double clock_error, double buffer_phase, double seconds)
{
    const int buffer = audio_buffer_frames(latency_ms);
    const double per_frame = rate / 60.0, device_rate = rate * (1 + clock_error);
    const double wanted = audio_level_wanted(latency_ms * rate / 1000.0, buffer);
    audio_level_control c{};
    audio_level_reset(&c, wanted, per_frame);
    double queue = wanted, device_clock = -buffer_phase * buffer / device_rate, ratio_sum = 0;
    device_run run;
    const int frames = int(seconds * 60);
    for (int f = 0; f < frames; f++) {
        const double now = f / 60.0;
        while (device_clock + buffer / device_rate <= now) {  // the device takes whole buffers
            device_clock += buffer / device_rate;
            if (queue < buffer)
                run.underruns++;
            queue = std::max(0.0, queue - buffer);
            run.min_queue = std::min(run.min_queue, queue);
        }
        const double ratio = audio_level_ratio(&c, queue);
        EXPECT_LE(std::fabs(ratio - 1), AUDIO_RATE_MAX_DEVIATION + 1e-12);
        if (f >= frames - 300)
            ratio_sum += ratio;
        queue += per_frame * ratio;
        if (f > 120)
            run.max_queue = std::max(run.max_queue, queue);
    }
    run.mean_ratio_at_the_end = ratio_sum / 300;
    return run;
}

TEST(AudioLevelControl, HoldsTheQueueWithinTheTargetAndAFrameWhenTheClocksDiffer)
{
    for (int latency : {16, 64, 250})
        for (int rate : {48000, 44100})
            for (double error : {-0.001, 0.0, 0.001, 0.004})
                for (double phase : {0.0, 0.25, 0.5, 0.75}) {
                    const device_run run = simulate(latency, rate, error, phase, 60);
                    const std::string label = std::to_string(latency) + " ms " + std::to_string(rate) + " Hz, clock "
                                              + std::to_string(error) + ", phase " + std::to_string(phase);
                    EXPECT_EQ(run.underruns, 0) << label;
                    EXPECT_LE(run.max_queue, (latency + 1000 / 60.0) * rate / 1000) << label;
                    EXPECT_NEAR(run.mean_ratio_at_the_end, 1 + error, 0.0005) << label;
                }
}

TEST(AudioLevelControl, KeepsAFastOrSlowDeviceFedAtTheLargestCorrection)
{
    for (int latency : {16, 64, 250})
        for (double error : {-0.004, 0.004}) {
            const device_run run = simulate(latency, 48000, error, 0.5, 120);
            EXPECT_EQ(run.underruns, 0) << latency << " " << error;
            EXPECT_NEAR(run.mean_ratio_at_the_end, 1 + error, 0.0005) << latency << " " << error;
        }
}

TEST(AudioLevelControl, CorrectsAtMostHalfAPerCent)
{
    audio_level_control c{};
    audio_level_reset(&c, 2048, 800);
    double ratio = 1;
    for (int i = 0; i < 1000; i++)
        ratio = audio_level_ratio(&c, 0);
    EXPECT_DOUBLE_EQ(ratio, 1 + AUDIO_RATE_MAX_DEVIATION);
    for (int i = 0; i < 1000; i++)
        ratio = audio_level_ratio(&c, 30000);
    EXPECT_DOUBLE_EQ(ratio, 1 - AUDIO_RATE_MAX_DEVIATION);
    audio_level_reset(&c, 2048, 800);
    EXPECT_DOUBLE_EQ(audio_level_ratio(&c, 2048), 1.0);
}

}  // namespace
