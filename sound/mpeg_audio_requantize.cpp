// MPEG-audio decoder: Layer II side information (bit allocation, scale-factor
// selection, scale factors) and the requantisation of the sample codes.
#include <algorithm>

#include "sound/mpeg_audio.h"
#include "sound/mpeg_audio_tables.h"

// Turns the bits after a frame header into scaled subband samples, keeping allocation, selection
// codes and scale factors in members between the steps. The three side-information reads must run
// in this order: a selection code exists only where something was allocated, and it decides how
// many scale factors follow. decode_samples then calls build_scale_values once and
// requantize_granule for each granule, which continues reading at bit_pos. A read that would pass
// bit_limit throws limit_hit out of any of these steps and abandons the frame.
void mpeg_audio::read_side_info()
{
    read_bit_allocation();
    read_scfsi();
    read_scale_factors();
}

// Both the field width and the meaning of the code depend on table_index and the subband, so the
// header must have set table_index first.
int32_t mpeg_audio::read_allocation(int32_t sb)
{
    const int32_t code = int32_t(field(mpeg_nbal_table[table_index][sb]));
    return mpeg_alloc_table[table_index][sb][code];
}

void mpeg_audio::read_bit_allocation()
{
    for (int32_t sb = 0; sb < bound; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            allocation[ch][sb] = read_allocation(sb);
    // From bound up the stream holds one code for both channels. Only mode 1 can put bound below
    // sblimit, so a mono frame never gets here.
    for (int32_t sb = bound; sb < sblimit; ++sb) {
        const int32_t shared = read_allocation(sb);
        allocation[0][sb] = shared;
        allocation[1][sb] = shared;
    }
    // Clears classes left by an earlier frame with a higher sblimit.
    for (int32_t sb = sblimit; sb < 32; ++sb) {
        allocation[0][sb] = 0;
        allocation[1][sb] = 0;
    }
}

void mpeg_audio::read_scfsi()
{
    std::fill(&scfsi[0][0], &scfsi[0][0] + 2 * 32, 0);
    // Each channel has its own selection code even at and above bound, where the allocation is
    // shared.
    for (int32_t sb = 0; sb < sblimit; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            if (allocation[ch][sb] != 0)
                scfsi[ch][sb] = int32_t(field(2));
}

void mpeg_audio::read_scale_factors()
{
    std::fill(&scale_index[0][0][0], &scale_index[0][0][0] + 2 * 3 * 32, 0);
    for (int32_t sb = 0; sb < sblimit; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (allocation[ch][sb] == 0)
                continue;
            int32_t(&index)[3][32] = scale_index[ch];
            const int32_t a = int32_t(field(6));
            // The selection code tells which thirds of the frame share a factor: 0 reads three (18
            // bits), 1 and 3 read two (12 bits), 2 reads one (6 bits).
            switch (scfsi[ch][sb]) {
            case 0:
                index[0][sb] = a;
                index[1][sb] = int32_t(field(6));
                index[2][sb] = int32_t(field(6));
                break;
            case 1:
                index[0][sb] = a;
                index[1][sb] = a;
                index[2][sb] = int32_t(field(6));
                break;
            case 2:
                index[0][sb] = a;
                index[1][sb] = a;
                index[2][sb] = a;
                break;
            default:
                index[0][sb] = a;
                index[1][sb] = int32_t(field(6));
                index[2][sb] = index[1][sb];
                break;
            }
        }
    }
}

void mpeg_audio::build_scale_values()
{
    std::fill(&scale_value[0][0][0], &scale_value[0][0][0] + 2 * 3 * 32, 0.0);
    for (int32_t sb = 0; sb < sblimit; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (allocation[ch][sb] == 0)
                continue;
            // Each part covers four granules, so one factor scales 12 consecutive samples of its
            // subband.
            for (int32_t part = 0; part < 3; ++part)
                scale_value[ch][part][sb] = mpeg_scale_factors[scale_index[ch][part][sb]];
        }
    }
}

namespace {

// Splits one grouped codeword into its three codes, first code lowest.
template <uint32_t levels>
void ungroup(uint32_t c, uint32_t* codes)
{
    // With 3 levels, codeword 14 gives 2, then 4 % 3 = 1, then 1. The last modulo keeps the third
    // code in range even for a codeword of levels cubed or more.
    codes[0] = c % levels;
    c /= levels;
    codes[1] = c % levels;
    c /= levels;
    codes[2] = c % levels;
}

}  // namespace

// Reads the three codes of one subband in the current granule and
// requantises them (before scaling).
void mpeg_audio::read_codes(int32_t quant_class, double* values)
{
    // An unallocated subband takes no bits from the stream.
    if (quant_class == 0) {
        values[0] = values[1] = values[2] = 0.0;
        return;
    }
    const mpeg_quant_class& q = mpeg_quant_classes[quant_class];
    uint32_t codes[3];
    if (q.grouped) {
        const uint32_t c = uint32_t(read_wide(q.codeword_bits));
        // Constant divisors let the compiler avoid divisions.
        switch (q.levels) {
        case 3: ungroup<3>(c, codes); break;
        case 5: ungroup<5>(c, codes); break;
        default: ungroup<9>(c, codes); break;
        }
    } else {
        // The three codes in one read: a limit hit anywhere among them
        // abandons the frame just the same.
        const int32_t b = q.sample_bits;
        const uint64_t all = read_wide(3 * b);
        const uint64_t mask = (uint64_t(1) << b) - 1;
        // The first code sits highest: with b = 4, 0xABC splits into 0xA, 0xB and 0xC.
        codes[0] = uint32_t(all >> (2 * b));
        codes[1] = uint32_t((all >> b) & mask);
        codes[2] = uint32_t(all & mask);
    }
    // The code as a fraction with its most significant bit inverted, plus D,
    // times C. Dividing by the power of two 2^(b-1) is exact as a product.
    const double half = double(1u << (q.sample_bits - 1));
    // With 3 sample bits half is 4, so code 0 becomes -1.0 and code 6 becomes 0.5 before D and C
    // apply.
    const double inv_half = 1.0 / half;
    for (int i = 0; i < 3; ++i)
        values[i] = ((double(codes[i]) - half) * inv_half + q.d) * q.c;
}

void mpeg_audio::read_samples(int32_t ch, int32_t sb)
{
    double values[3];
    read_codes(allocation[ch][sb], values);
    for (int row = 0; row < 3; ++row)
        sample[ch][row][sb] = values[row];
}

// Consumes the codes of one granule, three samples per subband; part only selects the scale
// factors, so calls must follow stream order.
void mpeg_audio::requantize_granule(int32_t part)
{
    for (int32_t sb = 0; sb < bound; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            read_samples(ch, sb);
            const double scale = scale_value[ch][part][sb];
            for (int row = 0; row < 3; ++row)
                sample[ch][row][sb] *= scale;
        }
    }
    // Both channels share these codes but keep their own scale factors, so they differ only in
    // level. Either channel's allocation would do, as both hold the same class.
    for (int32_t sb = bound; sb < sblimit; ++sb) {
        double values[3];
        read_codes(allocation[0][sb], values);
        for (int row = 0; row < 3; ++row) {
            sample[0][row][sb] = values[row] * scale_value[0][part][sb];
            sample[1][row][sb] = values[row] * scale_value[1][part][sb];
        }
    }
    // sample persists between frames, so the subbands this frame does not carry must be zeroed.
    for (int32_t sb = sblimit; sb < 32; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            for (int row = 0; row < 3; ++row)
                sample[ch][row][sb] = 0.0;
}
