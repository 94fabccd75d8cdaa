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

// The 256-bit helpers below are always inlined; no 256-bit value crosses a
// call, so the note about their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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
                    cosine_transform(ch, active[ch], active_count[ch], &history[ch][p]);
                    double w[32];
                    apply_window(ch, w);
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

namespace {

// Four or two doubles side by side. Every operation works lane by lane with
// the same IEEE rounding as scalar code, so results are bit-identical;
// without AVX the compiler splits a quad into two SSE2 pairs.
typedef double quad __attribute__((vector_size(32)));
typedef long long quad_index __attribute__((vector_size(32)));
typedef double pair __attribute__((vector_size(16)));
typedef long long pair_index __attribute__((vector_size(16)));

template <typename V>
[[gnu::always_inline]] inline V load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// (p[3], p[2], p[1], p[0])
[[gnu::always_inline]] inline quad load_reversed_quad(const double* p)
{
    return __builtin_shuffle(load<quad>(p), quad_index{3, 2, 1, 0});
}

// (p[1], p[0])
[[gnu::always_inline]] inline pair load_reversed_pair(const double* p)
{
    return __builtin_shuffle(load<pair>(p), pair_index{1, 0});
}

}  // namespace

// dst[i] = sum over j of synth_in[j] x cos[i][j], each sum accumulated in the
// order j = 0..31. Only the subbands in `active` carry data: the others hold
// signed zeros, and adding a signed zero to a sum that started at +0.0 never
// changes it, so their terms are left out.
SYNTHESIS_CLONES
void mpeg_audio::cosine_transform(int32_t ch, const uint8_t* active, int32_t active_count, double* dst) const
{
    const mpeg_cosine_matrix& cos = mpeg_cos_matrix();
    quad acc[8] = {};
    for (int32_t n = 0; n < active_count; ++n) {
        const int j = active[n];
        const double x = synth_in[ch][j];
        const quad xs = {x, x, x, x};
        const double* column = cos.column[j];
        for (int i = 0; i < 8; ++i)
            acc[i] += xs * load<quad>(column + 4 * i);
    }
    std::memcpy(dst, acc, sizeof acc);
}

// The synthesis filter of ISO 11172-3 (matrixing into V, building U,
// windowing by D, summing) computed from the 32-value blocks in the history:
// V[0..15] = X[16..31], V[16] = 0, V[17..47] = -X[31..1], V[48] = -X[0],
// V[49..63] = -X[1..15]. Each tap t adds its term to the running value:
//   w[i]      += H[b+64t+i] D[64t+i] - H[b+64t+32-i] D[64t+32+i]     (i = 0..15)
//   w[16]     -= H[b+64t+16] D[64t+48]
//   w[16 + k] -= H[b+64t+16-k] D[64t+16+k] + H[b+64t+16+k] D[64t+48+k] (k = 1..15)
SYNTHESIS_CLONES
void mpeg_audio::apply_window(int32_t ch, double* w) const
{
    const double* h = &history[ch][history_pos[ch] + 16];
    quad low[4] = {};   // w[0..15]
    quad high[3] = {};  // w[17..28]
    pair w29_30 = {};
    double w16 = 0.0;
    double w31 = 0.0;
    for (int t = 0; t < 8; ++t) {
        const double* ht = h + 64 * t;
        const double* dt = mpeg_synthesis_window + 64 * t;
        for (int i = 0; i < 16; i += 4)
            low[i / 4] = low[i / 4]
                         + (load<quad>(ht + i) * load<quad>(dt + i)
                            - load_reversed_quad(ht + 29 - i) * load<quad>(dt + 32 + i));
        w16 = w16 - ht[16] * dt[48];
        for (int k = 1; k < 13; k += 4)
            high[k / 4] = high[k / 4]
                          - (load_reversed_quad(ht + 13 - k) * load<quad>(dt + 16 + k)
                             + load<quad>(ht + 16 + k) * load<quad>(dt + 48 + k));
        w29_30 = w29_30
                 - (load_reversed_pair(ht + 2) * load<pair>(dt + 29) + load<pair>(ht + 29) * load<pair>(dt + 61));
        w31 = w31 - (ht[1] * dt[31] + ht[31] * dt[63]);
    }
    std::memcpy(w, low, sizeof low);
    w[16] = w16;
    std::memcpy(w + 17, high, sizeof high);
    std::memcpy(w + 29, &w29_30, sizeof w29_30);
    w[31] = w31;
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
