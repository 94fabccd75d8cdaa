// MPEG-audio Layer II frame decoder: decodes one frame at a time from a byte
// image at a given bit position into interleaved 16-bit PCM. It reads frames
// with the ISO 11172-3 header, its ISO 13818-3 low-sampling-rate variant, and
// the YMZ770's own 32-bit header, whose side information and audio data
// follow the Layer II layout.
#pragma once

#include <cstdint>
#include <cstring>

// Raw bit readers: n (0-16) bits from bit position *pos, first bit read as
// the most significant; *pos advances by n. No limit is tested.
// mpeg_bits_msb takes each byte's bits from bit 7 down, mpeg_bits_lsb from
// bit 0 up.
inline uint32_t mpeg_bits_msb(const uint8_t* data, int32_t* pos, int32_t n)
{
    if (n == 0)
        return 0;
    const uint32_t p = uint32_t(*pos);
    const uint8_t* bytes = data + (p >> 3);
    const uint32_t span = (p & 7) + uint32_t(n);  // bits from the first byte's top
    uint32_t acc = bytes[0];
    uint32_t taken = 8;
    while (taken < span) {  // never a byte past the field
        acc = (acc << 8) | bytes[taken >> 3];
        taken += 8;
    }
    *pos += n;
    return (acc >> (taken - span)) & ((1u << n) - 1);
}
uint32_t mpeg_bits_lsb(const uint8_t* data, int32_t* pos, int32_t n);

// The cosine matrix of the synthesis, element [i][j] = cos((2j+1) i pi / 64),
// stored by column (column j holds the 32 factors of input j) so that the
// transform runs over all outputs at once. One process-wide copy.
struct mpeg_cosine_matrix {
    double column[32][32];
    double at(int i, int j) const { return column[j][i]; }
};
const mpeg_cosine_matrix& mpeg_cos_matrix();

struct mpeg_audio {
    // Thrown by a bounded field read that would pass bit_limit; caught by
    // decode_frame, which then returns false.
    struct limit_hit {};

    // Accepted-format flags.
    static constexpr int32_t FORMAT_LAYER1 = 1;
    static constexpr int32_t FORMAT_LAYER2 = 2;      // ISO 11172-3
    static constexpr int32_t FORMAT_LAYER2_LSF = 4;  // ISO 11172-3 and 13818-3
    static constexpr int32_t FORMAT_LAYER3 = 8;
    static constexpr int32_t FORMAT_CHIP = 16;  // the YMZ770's header

    static constexpr int32_t MAX_OUTPUT_VALUES = 1152 * 2;

    // align: 0 for none, else the alignment in bits that every frame end is
    // rounded up to.
    mpeg_audio(const uint8_t* data, int32_t formats, bool lsb_first, int32_t align);

    // Silences the synthesis histories.
    void clear();

    // Searches for a frame from bit position pos and decodes it; no read
    // passes the bit position limit. out receives up to MAX_OUTPUT_VALUES
    // interleaved samples, count the samples per channel (not written for a
    // chip frame of 0 blocks). On success pos is the bit position after the
    // frame. On failure pos, rate and out_channels are left alone and out and
    // count must not be used.
    bool decode_frame(int32_t& pos, int32_t limit, int16_t* out, int32_t& count, int32_t& rate, int32_t& out_channels);

    // Converts 32 synthesis values to 16-bit samples at the given stride:
    // x * 32768 + 0.5, clamped to the 16-bit range, truncated toward zero;
    // NaN gives 0.
    static void to_int16(const double* values, int16_t* out, int32_t stride);

    // The fields below describe the last frame read and the synthesis state.
    // The save state stores formats .. bit_limit in this order.
    const uint8_t* data = nullptr;
    int32_t formats = 0;
    int32_t align_mask = 0;
    int32_t rate_index = 0;
    int32_t blocks = 0;       // 32-sample blocks the frame carries (at most 36 decoded)
    int32_t table_index = 0;  // allocation table 0-4
    int32_t channels = 0;
    int32_t sblimit = 0;
    int32_t bound = 0;               // first subband whose samples both channels share
    int32_t allocation[2][32] = {};  // quantisation class, 0 = nothing allocated
    int32_t scfsi[2][32] = {};
    int32_t scale_index[2][3][32] = {};
    double scale_value[2][3][32] = {};
    double sample[2][3][32] = {};
    double synth_in[2][32] = {};
    double history[2][1024] = {};  // newest 32-value block at history_pos
    int32_t history_pos[2] = {};
    int32_t bit_pos = 0;
    int32_t bit_limit = 0;
    bool lsb_first = false;  // chooses mpeg_bits_lsb over mpeg_bits_msb

private:
    // Bounded read of one field (n at most 16 bits, or up to 48 bits in
    // read_wide).
    uint32_t field(int32_t n)
    {
        if (int64_t(bit_pos) + n > bit_limit)
            throw limit_hit{};
        return read_bits(n);
    }

    // Reads n (1 to 48) bits as one value; the same bits and the same limit
    // test as consecutive field reads that add up to n.
    uint64_t read_wide(int32_t n)
    {
        if (int64_t(bit_pos) + n > bit_limit)
            throw limit_hit{};
        // Eight whole bytes from the current one lie before the limit, so
        // they lie inside the image.
        if (!lsb_first && int64_t(bit_pos & ~7) + 64 <= bit_limit) {
            uint64_t word;
            std::memcpy(&word, data + (bit_pos >> 3), 8);
            word = __builtin_bswap64(word) << (bit_pos & 7);
            bit_pos += n;
            return word >> (64 - n);
        }
        uint64_t value = 0;
        for (int32_t left = n; left > 0; left -= 16) {
            const int32_t take = left < 16 ? left : 16;
            value = (value << take) | read_bits(take);
        }
        return value;
    }

    uint32_t read_bits(int32_t n)
    {
        return lsb_first ? mpeg_bits_lsb(data, &bit_pos, n) : mpeg_bits_msb(data, &bit_pos, n);
    }

    bool find_sync(int32_t trailing_ones);
    bool read_frame(bool chip, bool lsf, int16_t* out, int32_t& count);
    bool read_chip_header(bool lsf);
    bool read_mpeg_header(bool lsf);
    void set_layout(int32_t mode, int32_t mode_extension);

    void read_side_info();
    void read_bit_allocation();
    int32_t read_allocation(int32_t sb);
    void read_scfsi();
    void read_scale_factors();
    void build_scale_values();
    void requantize_granule(int32_t part);
    void read_samples(int32_t ch, int32_t sb);
    void read_codes(int32_t quant_class, double* values);

    void decode_samples(int16_t* out, int32_t& count);
    void load_block(int32_t ch, int32_t row);
};
