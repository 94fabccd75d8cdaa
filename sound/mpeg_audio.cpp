// MPEG-audio decoder: bit readers, frame search and the two frame headers.
#include "sound/mpeg_audio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "sound/mpeg_audio_tables.h"

uint32_t mpeg_bits_lsb(const uint8_t* data, int32_t* pos, int32_t n)
{
    uint32_t acc = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = uint32_t(*pos);
        acc = (acc << 1) | ((data[p >> 3] >> (p & 7)) & 1u);
        *pos += 1;
    }
    return acc;
}

// Each cosine is taken in long double and rounded once to double: that
// gives the correctly rounded value whether the compiler folds it at compile
// time (GCC does) or the C library computes it at run time (clang leaves it
// there, and the double cos is one unit in the last place off for some of
// these angles), so every build decodes the same samples.
const mpeg_cosine_matrix& mpeg_cos_matrix()
{
    static const mpeg_cosine_matrix matrix = [] {
        mpeg_cosine_matrix m{};
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) {
                const double angle = double((2 * j + 1) * i) * std::numbers::pi * 0.015625;
                m.column[j][i] = double(std::cos(static_cast<long double>(angle)));
            }
        return m;
    }();
    return matrix;
}

mpeg_audio::mpeg_audio(const uint8_t* image, int32_t accepted_formats, bool lsb, int32_t align)
    : data(image), formats(accepted_formats), align_mask(align != 0 ? align - 1 : 0), lsb_first(lsb)
{
    mpeg_cos_matrix();  // built once, before any decoding needs it
    clear();
}

void mpeg_audio::clear()
{
    std::fill(&history[0][0], &history[0][0] + 2 * 1024, 0.0);
    history_pos[0] = 512;
    history_pos[1] = 512;
}

// Slides on bit by bit until the last twelve bits read are all ones;
// trailing_ones counts the ones at the end of the bits already read. Whole
// bytes are taken at once where the limit allows: a run of twelve spans at
// least two bytes, so only the leading and trailing runs of a byte matter.
bool mpeg_audio::find_sync(int32_t trailing_ones)
{
    while (trailing_ones < 12) {
        if (bit_pos >= bit_limit)
            return false;
        if ((bit_pos & 7) == 0 && bit_limit - bit_pos >= 8) {
            const uint8_t byte = uint8_t(read_bits(8));
            const int32_t leading = std::countl_one(byte);
            if (trailing_ones + leading >= 12) {
                bit_pos -= 8 - (12 - trailing_ones);
                return true;
            }
            trailing_ones = byte == 0xFF ? trailing_ones + 8 : std::countr_one(byte);
        } else {
            trailing_ones = read_bits(1) ? trailing_ones + 1 : 0;
        }
    }
    return true;
}

bool mpeg_audio::decode_frame(int32_t& pos, int32_t limit, int16_t* out, int32_t& count, int32_t& rate,
                              int32_t& out_channels)
{
    if (pos < 0 || int64_t(limit) - pos < 16)
        return false;
    bit_pos = pos;
    bit_limit = limit;
    int32_t trailing_ones = std::countr_one(read_bits(12));
    try {
        for (;;) {
            if (!find_sync(trailing_ones))
                return false;
            const int32_t sync_end = bit_pos;
            if (bit_limit - bit_pos < 4)
                return false;
            // The ID bit and the two layer bits of an ISO header.
            const uint32_t type = read_bits(3);
            bool decoded = false;
            if (type == 6 && (formats & (FORMAT_LAYER2 | FORMAT_LAYER2_LSF)))
                decoded = read_frame(false, false, out, count);
            else if (type == 6 && (formats & FORMAT_CHIP))
                decoded = read_frame(true, false, out, count);
            else if (type == 2 && (formats & FORMAT_LAYER2_LSF))
                decoded = read_frame(false, true, out, count);
            else if (type == 2 && (formats & FORMAT_CHIP))
                decoded = read_frame(true, true, out, count);
            // Layer I and Layer III frames have no decoding here: like any
            // other type or a refused header they make the search slide on.
            if (decoded)
                break;
            bit_pos = sync_end;
            trailing_ones = read_bits(1) ? 12 : 0;
        }
    } catch (const limit_hit&) {
        return false;
    }
    if (align_mask != 0)
        bit_pos = int32_t((int64_t(bit_pos) + align_mask) & ~int64_t(align_mask));
    pos = bit_pos;
    rate = mpeg_sample_rates[rate_index];
    out_channels = channels;
    return true;
}

// Reads one frame after its type bits; false when the header names no
// allocation table.
bool mpeg_audio::read_frame(bool chip, bool lsf, int16_t* out, int32_t& count)
{
    if (!(chip ? read_chip_header(lsf) : read_mpeg_header(lsf)))
        return false;
    read_side_info();
    if (!chip || blocks != 0)
        decode_samples(out, count);
    return true;
}

bool mpeg_audio::read_chip_header(bool lsf)
{
    field(1);
    const int32_t b = int32_t(field(4));
    const int32_t rate = int32_t(field(2));
    const int32_t v = int32_t(field(2));
    const int32_t mode = int32_t(field(2));
    const int32_t mode_extension = int32_t(field(2));
    const int32_t table = int32_t(field(3));
    field(1);
    if (table > 4)
        return false;
    blocks = 3 * b + v;
    rate_index = rate + (lsf ? 4 : 0);
    table_index = table;
    set_layout(mode, mode_extension);
    return true;
}

bool mpeg_audio::read_mpeg_header(bool lsf)
{
    const uint32_t protection_bit = field(1);
    const int32_t bitrate_index = int32_t(field(4));
    const int32_t sampling_frequency = int32_t(field(2));
    field(1);  // padding: the search slides over the slot
    field(1);  // private
    const int32_t mode = int32_t(field(2));
    const int32_t mode_extension = int32_t(field(2));
    field(2);  // copyright, original
    field(2);  // emphasis
    const int32_t table = lsf ? 4 : mpeg_table_select[mode == 3 ? 0 : 1][sampling_frequency][bitrate_index];
    if (table == MPEG_NO_TABLE || sampling_frequency == 3)  // 3 is reserved in both header kinds
        return false;
    if (protection_bit == 0)
        field(16);  // crc_check, not tested
    blocks = 36;
    rate_index = sampling_frequency + (lsf ? 4 : 0);
    table_index = table;
    set_layout(mode, mode_extension);
    return true;
}

void mpeg_audio::set_layout(int32_t mode, int32_t mode_extension)
{
    channels = mode == 3 ? 1 : 2;
    sblimit = mpeg_sblimit_table[table_index];
    bound = mode == 1 ? std::min(sblimit, mpeg_joint_bound_table[mode_extension]) : sblimit;
}
