/*
 * Builds Layer II frames bit by bit: header, allocation, scale factor selection, scale factors,
 * then sample codes. Each stage decides which fields the next one writes, so the order of the
 * loops in write_frame is the stream format itself. The allocation picks a quantizer class per
 * channel and subband, and class 0 drops that subband from all later stages. Frames share one
 * bit_writer and follow each other without alignment between them.
 */
#include "layer2_writer.h"

#include <algorithm>
#include <random>

#include "sound/mpeg_audio_tables.h"

void bit_writer::put(uint32_t value, int n)
{
    // A new byte is opened only when a bit needs it, so bytes never holds an empty tail. On an
    // empty writer put(5, 3) leaves one byte, 0xA0, and bits at 3. Bits of value above n are
    // ignored.
    for (int i = n - 1; i >= 0; --i) {
        if ((bits & 7) == 0)
            bytes.push_back(0);
        if ((value >> i) & 1)
            bytes.back() |= uint8_t(0x80 >> (bits & 7));
        ++bits;
    }
}

void bit_writer::pad_to_byte()
{
    while (bits & 7)
        put(0, 1);
}

int write_frame(bit_writer& out, const layer2_frame& f)
{
    std::mt19937 rng(f.seed);
    // A fixed field draws nothing from rng, so fixing one changes the random values of the fields
    // after it.
    auto pick = [&](int fixed, uint32_t range) { return fixed >= 0 ? uint32_t(fixed) : rng() % range; };

    out.put(0xFFF, 12);
    out.put(f.lsf ? 2 : 6, 3);
    int table;
    int blocks;
    if (f.chip) {
        out.put(0, 1);
        out.put(uint32_t(f.chip_b), 4);
        out.put(uint32_t(f.rate_field), 2);
        out.put(uint32_t(f.chip_v), 2);
        out.put(uint32_t(f.mode), 2);
        out.put(uint32_t(f.mode_extension), 2);
        out.put(uint32_t(f.table), 3);
        out.put(0, 1);
        table = f.table > 4 ? -1 : f.table;
        // The two fields can ask for up to 48 blocks (b 15, v 3); the count is capped at 36.
        blocks = std::min(36, 3 * f.chip_b + f.chip_v);
    } else {
        out.put(uint32_t(f.protection_bit), 1);
        out.put(uint32_t(f.bitrate_index), 4);
        out.put(uint32_t(f.rate_field), 2);
        out.put(0, 2);  // padding, private
        out.put(uint32_t(f.mode), 2);
        out.put(uint32_t(f.mode_extension), 2);
        out.put(0, 4);  // copyright, original, emphasis
        table = f.lsf ? 4 : mpeg_table_select[f.mode == 3 ? 0 : 1][f.rate_field][f.bitrate_index];
        if (table >= 0 && f.protection_bit == 0)
            out.put(0xBEEF, 16);
        blocks = 36;
    }
    if (table < 0)
        return -1;

    const int channels = f.mode == 3 ? 1 : 2;
    const int sblimit = mpeg_sblimit_table[table];
    // From bound upwards the two channels of joint stereo share allocation and sample codes. In
    // other modes bound equals sblimit and nothing is shared.
    const int bound = f.mode == 1 ? std::min(sblimit, mpeg_joint_bound_table[f.mode_extension]) : sblimit;
    int quant[2][32] = {};
    for (int sb = 0; sb < sblimit; ++sb) {
        const int nbal = mpeg_nbal_table[table][sb];
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
            // The mask keeps a fixed code inside the table row of a subband with fewer allocation
            // bits.
            const uint32_t code = pick(f.alloc_code, 1u << nbal) & ((1u << nbal) - 1);
            out.put(code, nbal);
            quant[ch][sb] = mpeg_alloc_table[table][sb][code];
            // Scale factors stay separate per channel even for shared subbands, so the second
            // channel needs the class too.
            if (sb >= bound)
                quant[1][sb] = quant[0][sb];
        }
    }
    int scfsi[2][32] = {};
    for (int sb = 0; sb < sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (quant[ch][sb] != 0) {
                scfsi[ch][sb] = int(pick(f.scfsi, 4));
                out.put(uint32_t(scfsi[ch][sb]), 2);
            }
    // Scale factors sent for each selection value; a fixed f.scfsi must therefore be 0 to 3.
    static const int index_count[4] = {3, 2, 1, 2};
    for (int sb = 0; sb < sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (quant[ch][sb] != 0)
                for (int i = 0; i < index_count[scfsi[ch][sb]]; ++i)
                    out.put(pick(f.scale_index, 63), 6);

    auto put_codes = [&](int k) {
        if (k == 0)
            return;
        const mpeg_quant_class& q = mpeg_quant_classes[k];
        if (q.grouped) {
            // One codeword carries three samples, so 3 levels give 27 possible codewords.
            const uint32_t levels = uint32_t(q.levels);
            out.put(pick(f.code, levels * levels * levels), q.codeword_bits);
        } else {
            for (int i = 0; i < 3; ++i)
                out.put(pick(f.code, uint32_t(q.levels)), q.sample_bits);
        }
    };
    // Samples are coded in threes, so a partial granule is written whole: 35 blocks take 12
    // granules.
    const int granules = (blocks + 2) / 3;
    for (int g = 0; g < granules; ++g) {
        for (int sb = 0; sb < bound; ++sb)
            for (int ch = 0; ch < channels; ++ch)
                put_codes(quant[ch][sb]);
        for (int sb = bound; sb < sblimit; ++sb)
            put_codes(quant[0][sb]);
    }
    return table;
}

std::vector<uint8_t> frames_image(const std::vector<layer2_frame>& frames)
{
    bit_writer out;
    for (const layer2_frame& f : frames)
        write_frame(out, f);
    out.pad_to_byte();
    return out.bytes;
}
