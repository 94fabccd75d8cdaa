#include "frontend/audio/audio_resampler.h"

#include <cmath>
#include <cstring>

static constexpr int32_t TAPS = 2 * RESAMPLER_HALF_TAPS;
static constexpr double PI = 3.14159265358979323846;
// Passband edge as a share of the lower rate's half: the rest is the
// filter's transition, so nothing above that half folds back.
static constexpr double CUTOFF = 0.9;

// Row p holds the taps for an output p / RESAMPLER_PHASES of a frame past
// input frame i, tap j weighing input frame i - HALF + 1 + j; every row
// sums to 1, so a steady level passes unchanged.
static void build_taps(float* taps, double cutoff)
{
    for (int32_t p = 0; p <= RESAMPLER_PHASES; p++) {
        double row[TAPS], sum = 0;
        for (int32_t j = 0; j < TAPS; j++) {
            const double x = double(p) / RESAMPLER_PHASES + RESAMPLER_HALF_TAPS - 1 - j;  // distance in input frames
            const double t = x / RESAMPLER_HALF_TAPS;
            const double window = std::fabs(t) >= 1 ? 0 : 0.42 + 0.5 * std::cos(PI * t) + 0.08 * std::cos(2 * PI * t);
            const double sinc = x == 0 ? 1 : std::sin(PI * cutoff * x) / (PI * cutoff * x);
            row[j] = sinc * window;
            sum += row[j];
        }
        for (int32_t j = 0; j < TAPS; j++)
            taps[p * TAPS + j] = float(row[j] / sum);
    }
}

void audio_resampler_reset(audio_resampler_state* r, int32_t in_rate, int32_t out_rate, int32_t out_channels)
{
    const bool same =
        r->out_channels == out_channels && in_rate > 0 && out_rate > 0 && r->step == double(in_rate) / double(out_rate);
    if (!same && in_rate > 0 && out_rate > 0) {
        r->step = double(in_rate) / double(out_rate);
        r->out_channels = out_channels < 1 ? 1 : out_channels;
        build_taps(r->taps, CUTOFF * (out_rate < in_rate ? double(out_rate) / in_rate : 1.0));
    }
    // Half a filter of silence, the next output centred on its last frame.
    r->frames = RESAMPLER_HALF_TAPS;
    r->position = RESAMPLER_HALF_TAPS - 1;
    memset(r->input, 0, sizeof(float) * 2 * RESAMPLER_HALF_TAPS);
}

size_t audio_resampler_put(audio_resampler_state* r, const int16_t* stereo, size_t frames)
{
    const size_t room = size_t(RESAMPLER_INPUT_MAX + 2 * RESAMPLER_HALF_TAPS - r->frames);
    const size_t n = frames < room ? frames : room;
    float* to = r->input + size_t(r->frames) * 2;
    for (size_t i = 0; i < n * 2; i++)
        to[i] = float(stereo[i]);
    r->frames += int32_t(n);
    return n;
}

static int16_t to_sample(float v)
{
    const long s = std::lround(v);
    return int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

size_t audio_resampler_get(audio_resampler_state* r, double ratio, int16_t* out, size_t capacity)
{
    if (r->step <= 0)
        return 0;
    const double step = r->step / ratio;
    const size_t ch = size_t(r->out_channels);
    size_t made = 0;
    while (made < capacity) {
        const int32_t i = int32_t(r->position);
        if (i + RESAMPLER_HALF_TAPS >= r->frames)
            break;
        const double phase = (r->position - i) * RESAMPLER_PHASES;
        const int32_t p = int32_t(phase);
        const float a = float(phase - p);
        const float* row0 = r->taps + p * TAPS;
        const float* row1 = row0 + TAPS;
        const float* x = r->input + size_t(i - RESAMPLER_HALF_TAPS + 1) * 2;
        float left = 0, right = 0;
        for (int32_t j = 0; j < TAPS; j++) {
            const float w = row0[j] + a * (row1[j] - row0[j]);
            left += w * x[2 * j];
            right += w * x[2 * j + 1];
        }
        int16_t* o = out + made * ch;
        if (ch == 1)
            o[0] = to_sample(0.5f * (left + right));
        else
            for (size_t c = 0; c < ch; c++)
                o[c] = to_sample(c % 2 ? right : left);
        made++;
        r->position += step;
    }
    // Keep what the next outputs still reach back to.
    const int32_t drop = int32_t(r->position) - (RESAMPLER_HALF_TAPS - 1);
    if (drop > 0) {
        const int32_t keep = r->frames > drop ? r->frames - drop : 0;
        memmove(r->input, r->input + size_t(r->frames - keep) * 2, sizeof(float) * 2 * size_t(keep));
        r->frames = keep;
        r->position -= drop;
    }
    return made;
}
