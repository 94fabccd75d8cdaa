/*
 * Decides how many queued samples each frame hands out, carrying state between calls so that whole
 * counts average the true rate, and converts float samples to 16 bits.
 */
#include "board/audio_handout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SAMPLES_PER_FRAME = 16000.0 / 60.024;

}  // namespace

int32_t audio_handout_count(audio_handout& state, size_t queued)
{
    const int64_t q = int64_t(queued);
    if (!state.started) {
        if (queued <= AUDIO_QUEUE_FILL)
            return 0;
        state.started = true;
        // At q = 1,200 the first hand-out is 700.
        return int32_t(std::min<int64_t>(q - int64_t(AUDIO_QUEUE_TARGET), AUDIO_HANDOUT_MAX));
    }
    // The rate is about 266.56: from a zero fraction, 266 now with 0.56 carried, then 267.
    const double d = SAMPLES_PER_FRAME + state.fraction;
    const double whole = std::trunc(d);
    state.fraction = d - whole;
    // Integer division truncates toward zero: an excess or shortfall under
    // 32 samples changes nothing.
    const int64_t target = int64_t(whole) + (q - int64_t(AUDIO_QUEUE_TARGET)) / 32;
    return int32_t(std::min({target, q, int64_t(AUDIO_HANDOUT_MAX)}));
}

int16_t audio_sample_s16(float sample)
{
    if (std::isnan(sample))
        return 0;
    const double v = double(sample) * 32768.0;
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return int16_t(v);
}
