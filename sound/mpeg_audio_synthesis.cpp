// MPEG-audio decoder: polyphase synthesis (cosine transform and window) and
// the 16-bit output.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/mpeg_audio.h"
#include "sound/mpeg_audio_tables.h"

// The synthesis runs in 256-bit vectors where the processor has them; the
// arithmetic per lane is the same either way.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define SYNTHESIS_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SYNTHESIS_CLONES
#endif

namespace {

// Four or two doubles side by side. Every operation works lane by lane with
// the same IEEE rounding as scalar code, so results are bit-identical;
// without AVX the compiler splits a quad into two SSE2 pairs. The helpers
// hand out pointers, never vector values: a 256-bit value passed or
// returned by value would change the calling convention between the clones.
typedef double quad __attribute__((vector_size(32)));
typedef double pair __attribute__((vector_size(16)));
typedef double quad_in_memory __attribute__((vector_size(32), aligned(8), may_alias));
typedef double pair_in_memory __attribute__((vector_size(16), aligned(8), may_alias));

// (p[0], p[1], p[2], p[3]) and (p[0], p[1]) read in place; the terms that
// run backwards through the history reverse them with a shuffle.
[[gnu::always_inline]] inline const quad_in_memory* quad_at(const double* p)
{
    return reinterpret_cast<const quad_in_memory*>(p);
}

[[gnu::always_inline]] inline const pair_in_memory* pair_at(const double* p)
{
    return reinterpret_cast<const pair_in_memory*>(p);
}

// dst[i] = sum over j of in[j] x cos[i][j], each sum accumulated in the
// order j = 0..31. Only the subbands in `active` carry data: the others hold
// signed zeros, and adding a signed zero to a sum that started at +0.0 never
// changes it, so their terms are left out.
SYNTHESIS_CLONES
void cosine_transform(const double* in, const uint8_t* active, int32_t active_count, double* dst)
{
    const mpeg_cosine_matrix& cos = mpeg_cos_matrix();
    quad acc[8] = {};
    for (int32_t n = 0; n < active_count; ++n) {
        const int j = active[n];
        const double x = in[j];
        const quad xs = {x, x, x, x};
        const double* column = cos.column[j];
        for (int i = 0; i < 8; ++i)
            acc[i] += xs * *quad_at(column + 4 * i);
    }
    std::memcpy(dst, acc, sizeof acc);
}

// The synthesis filter of ISO 11172-3 (matrixing into V, building U,
// windowing by D, summing) computed from the 32-value blocks in the history
// H, with h = H + b:
// V[0..15] = X[16..31], V[16] = 0, V[17..47] = -X[31..1], V[48] = -X[0],
// V[49..63] = -X[1..15]. Each tap t adds its term to the running value:
//   w[i]      += H[b+64t+i] D[64t+i] - H[b+64t+32-i] D[64t+32+i]     (i = 0..15)
//   w[16]     -= H[b+64t+16] D[64t+48]
//   w[16 + k] -= H[b+64t+16-k] D[64t+16+k] + H[b+64t+16+k] D[64t+48+k] (k = 1..15)
SYNTHESIS_CLONES
void apply_window(const double* h, double* w)
{
    quad low[4] = {};   // w[0..15]
    quad high[3] = {};  // w[17..28]
    pair w29_30 = {};
    double w16 = 0.0;
    double w31 = 0.0;
    for (int t = 0; t < 8; ++t) {
        const double* ht = h + 64 * t;
        const double* dt = mpeg_synthesis_window + 64 * t;
        for (int i = 0; i < 16; i += 4) {
            const quad mirrored = *quad_at(ht + 29 - i);
            low[i / 4] = low[i / 4]
                         + (*quad_at(ht + i) * *quad_at(dt + i)
                            - __builtin_shufflevector(mirrored, mirrored, 3, 2, 1, 0) * *quad_at(dt + 32 + i));
        }
        w16 = w16 - ht[16] * dt[48];
        for (int k = 1; k < 13; k += 4) {
            const quad mirrored = *quad_at(ht + 13 - k);
            high[k / 4] = high[k / 4]
                          - (__builtin_shufflevector(mirrored, mirrored, 3, 2, 1, 0) * *quad_at(dt + 16 + k)
                             + *quad_at(ht + 16 + k) * *quad_at(dt + 48 + k));
        }
        const pair mirrored = *pair_at(ht + 2);
        w29_30 = w29_30
                 - (__builtin_shufflevector(mirrored, mirrored, 1, 0) * *pair_at(dt + 29)
                    + *pair_at(ht + 29) * *pair_at(dt + 61));
        w31 = w31 - (ht[1] * dt[31] + ht[31] * dt[63]);
    }
    std::memcpy(w, low, sizeof low);
    w[16] = w16;
    std::memcpy(w + 17, high, sizeof high);
    std::memcpy(w + 29, &w29_30, sizeof w29_30);
    w[31] = w31;
}

}  // namespace

void mpeg_audio::decode_samples(int16_t* out, int32_t& count)
{
    count = 0;
    int32_t rows_done = 0;
    build_scale_values();
    // Subbands with nothing allocated hold zeros throughout the frame.
    uint8_t active[2][32];
    int32_t active_count[2] = {0, 0};
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t sb = 0; sb < sblimit; ++sb)
            if (allocation[ch][sb] != 0)
                active[ch][active_count[ch]++] = uint8_t(sb);
    for (int32_t part = 0; part < 3; ++part) {
        for (int32_t granule = 0; granule < 4; ++granule) {
            requantize_granule(part);
            for (int32_t row = 0; row < 3; ++row) {
                for (int32_t ch = 0; ch < channels; ++ch)
                    load_block(ch, row);
                for (int32_t ch = 0; ch < channels; ++ch) {
                    const int32_t p = history_pos[ch];
                    cosine_transform(synth_in[ch], active[ch], active_count[ch], &history[ch][p]);
                    double w[32];
                    apply_window(&history[ch][p + 16], w);
                    to_int16(w, out + ch, channels);
                    if (p - 32 < 0) {
                        std::memmove(&history[ch][544], &history[ch][0], 480 * sizeof(double));
                        history_pos[ch] = 512;
                    } else {
                        history_pos[ch] = p - 32;
                    }
                }
                count += 32;
                out += 32 * channels;
                if (++rows_done == blocks)
                    return;
            }
        }
    }
}

void mpeg_audio::load_block(int32_t ch, int32_t row)
{
    std::memcpy(synth_in[ch], sample[ch][row], sizeof synth_in[ch]);
}

// v at or below -32768 gives -32768, at or above 32767 gives 32767, else v
// truncated: clamping first and truncating then gives the same.
void mpeg_audio::to_int16(const double* values, int16_t* out, int32_t stride)
{
    for (int i = 0; i < 32; ++i) {
        const double v = values[i] * 32768.0 + 0.5;
        const double clamped = std::isnan(v) ? 0.0 : std::min(std::max(v, -32768.0), 32767.0);
        out[i * stride] = int16_t(clamped);
    }
}
