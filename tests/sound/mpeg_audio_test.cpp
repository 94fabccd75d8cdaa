// Layer II decoder on hand-built frames: bit readers, frame search, headers,
// side information, requantisation, the bit limit and the 16-bit output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "layer2_writer.h"
#include "sound/mpeg_audio.h"

namespace {

// Writes frames with chosen fields bit by bit, decodes them, and compares end position, sample
// count, rate and samples with worked-out values or with a second decode. Comparisons of single
// frames go through decode_image, which makes a fresh decoder and so starts from an empty filter
// history; tests that need a carried history, a chosen limit or an alignment build the decoder
// themselves and call decode_at. Positions and limits are bit counts from the start of the buffer.
// Out values start at UNSET, so a value the decoder left alone can be told from a zero.
constexpr int32_t CHIP = mpeg_audio::FORMAT_CHIP;
constexpr int32_t ISO = mpeg_audio::FORMAT_LAYER2 | mpeg_audio::FORMAT_LAYER2_LSF;
constexpr int32_t UNSET = -7;  // marks an out value the decoder did not write

// After a failed call pos still holds the position the caller gave; after a successful one it is
// the end of the frame. samples stays empty when the call failed or wrote no count.
struct decode_result {
    bool ok = false;
    int32_t pos = 0;
    int32_t count = UNSET;
    int32_t rate = UNSET;
    int32_t channels = UNSET;
    std::vector<int16_t> samples;
};

decode_result decode_at(mpeg_audio& decoder, int32_t pos, int32_t limit)
{
    decode_result r;
    r.pos = pos;
    int16_t out[mpeg_audio::MAX_OUTPUT_VALUES] = {};
    r.ok = decoder.decode_frame(r.pos, limit, out, r.count, r.rate, r.channels);
    // count is per channel, so the interleaved length is count * channels: 1152 in stereo gives
    // 2304 values. With count still UNSET the product would be negative and the range invalid,
    // hence the second condition.
    if (r.ok && r.count != UNSET)
        r.samples.assign(out, out + r.count * r.channels);
    return r;
}

decode_result decode_image(const std::vector<uint8_t>& image, int32_t formats, int32_t pos = 0)
{
    // The new decoder has no history, so two calls on the same image give the same samples
    // whatever was decoded before. Several tests below compare two such calls and depend on it.
    mpeg_audio decoder(image.data(), formats, false, 0);
    return decode_at(decoder, pos, int32_t(image.size() * 8));
}

int64_t frame_bits(const layer2_frame& f)
{
    // The length is measured by writing the frame to a scratch writer, so it is an exact bit count
    // without the padding that fills the last byte of an image.
    bit_writer w;
    write_frame(w, f);
    return w.bits;
}

bool any_nonzero(const std::vector<int16_t>& v)
{
    for (int16_t s : v)
        if (s != 0)
            return true;
    return false;
}

TEST(MpegAudioBits, ReadersTakeBitsInTheirOrder)
{
    const uint8_t data[] = {0xA5, 0x3C, 0xF0, 0x01, 0x80};
    struct row {
        int32_t pos, n;
        uint32_t msb, lsb;
    };
    // The LSB reader sees each byte with its bits reversed but still puts the first bit read at
    // the top of the result. At position 3, sixteen bits of A5 3C F0 are 00101 00111100 111, or
    // 0x29E7; reversed, F0 becomes 0F, so the last three bits are 000 and the result is 0x29E0. A5
    // and 3C read the same both ways. The row at 31 crosses a byte boundary, and the row with n =
    // 0 must neither read nor move.
    const row rows[] = {
        {0, 4, 0xA, 0xA},    {4, 8, 0x53, 0x53}, {3, 16, 0x29E7, 0x29E0}, {24, 8, 0x01, 0x80},
        {32, 8, 0x80, 0x01}, {10, 0, 0, 0},      {31, 2, 0x3, 0x0},
    };
    for (const row& r : rows) {
        int32_t pos = r.pos;
        EXPECT_EQ(mpeg_bits_msb(data, &pos, r.n), r.msb) << r.pos << "/" << r.n;
        EXPECT_EQ(pos, r.pos + r.n);
        pos = r.pos;
        EXPECT_EQ(mpeg_bits_lsb(data, &pos, r.n), r.lsb) << r.pos << "/" << r.n;
        EXPECT_EQ(pos, r.pos + r.n);
    }
}

TEST(MpegAudioSearch, RefusesTooFewBitsAndBadPositions)
{
    const std::vector<uint8_t> image = frames_image({layer2_frame{}});
    mpeg_audio decoder(image.data(), CHIP, false, 0);
    const int32_t limit = int32_t(image.size() * 8);
    // Fifteen remaining bits are too few to begin a frame. The negative positions must be refused
    // without a 32-bit limit - pos, since subtracting the smallest int32_t overflows, which is
    // undefined for signed values.
    for (int32_t pos : {limit - 15, limit, limit + 100, -1, std::numeric_limits<int32_t>::min()}) {
        const decode_result r = decode_at(decoder, pos, limit);
        EXPECT_FALSE(r.ok) << pos;
        EXPECT_EQ(r.pos, pos);
        EXPECT_EQ(r.rate, UNSET);
        EXPECT_EQ(r.channels, UNSET);
    }
    // limit - pos must not overflow.
    EXPECT_FALSE(decode_at(decoder, -1, std::numeric_limits<int32_t>::max()).ok);
}

TEST(MpegAudioSearch, FindsAFrameAtTheStartWithoutSliding)
{
    layer2_frame f;
    const std::vector<uint8_t> image = frames_image({f});
    const decode_result r = decode_image(image, CHIP);
    ASSERT_TRUE(r.ok);
    // The end equals the frame's own length, which shows that the search did not move off bit 0
    // before it accepted the header.
    EXPECT_EQ(r.pos, frame_bits(f));
    EXPECT_EQ(r.count, 1152);
    EXPECT_EQ(r.rate, 32000);
    EXPECT_EQ(r.channels, 1);
    EXPECT_TRUE(any_nonzero(r.samples));
}

TEST(MpegAudioSearch, AllOnesNeverDecodes)
{
    // A run of ones looks like a syncword at each offset, but the header fields behind it are all
    // ones too, such as table field 7 or bitrate index 15. The search has to refuse candidate
    // after candidate and still stop at the limit.
    const std::vector<uint8_t> image(64, 0xFF);
    for (int32_t formats : {CHIP, ISO, CHIP | ISO, 31})
        EXPECT_FALSE(decode_image(image, formats).ok) << formats;
}

// The frame is found after a run of filler bits at any bit offset, also
// after a stray one bit right before the syncword.
TEST(MpegAudioSearch, SlidesOverFillerAtAnyBitOffset)
{
    layer2_frame f;
    f.seed = 5;
    const decode_result plain = decode_image(frames_image({f}), CHIP);
    ASSERT_TRUE(plain.ok);
    const uint32_t fillers[] = {0x0, 0x5, 0xAB, 0x7FF, 0x1};
    for (int offset = 0; offset < 24; ++offset) {
        for (uint32_t filler : fillers) {
            bit_writer w;
            // The mask keeps the low offset bits of the filler: at offset 4, 0xAB leaves 0xB, and
            // at offset 0 nothing is written. 0x7FF puts ones directly before the syncword, so the
            // search meets candidates that begin too early and must slide on by single bits.
            w.put(filler & ((1u << offset) - 1), offset);
            const int64_t start = w.bits;
            write_frame(w, f);
            w.pad_to_byte();
            const decode_result r = decode_image(w.bytes, CHIP);
            ASSERT_TRUE(r.ok) << offset << " " << filler;
            // plain.pos is the bare frame length because that frame began at bit 0, so adding
            // start gives the expected end even when the frame begins inside a byte.
            EXPECT_EQ(r.pos, start + plain.pos) << offset << " " << filler;
            EXPECT_EQ(r.samples, plain.samples);
        }
    }
}

// Headers that name no allocation table are skipped; the next frame is read.
// (ISO frames are searched with MPEG-1 alone here: two bits after a refused
// MPEG-1 syncword, the search would see a low-sampling-rate header.)
TEST(MpegAudioHeaders, RefusedHeadersResync)
{
    layer2_frame good;
    good.seed = 9;
    struct refused {
        const char* what;
        layer2_frame frame;
    };
    std::vector<refused> cases;
    for (int table : {5, 6, 7}) {
        layer2_frame f;
        f.table = table;
        cases.push_back({"chip table field", f});
    }
    auto iso_frame = [](int mode, int bitrate, int rate) {
        layer2_frame f;
        f.chip = false;
        f.mode = mode;
        f.bitrate_index = bitrate;
        f.rate_field = rate;
        return f;
    };
    cases.push_back({"stereo at 32 kbit/s", iso_frame(0, 1, 0)});
    cases.push_back({"stereo at 80 kbit/s", iso_frame(2, 5, 1)});
    cases.push_back({"mono at 224 kbit/s", iso_frame(3, 11, 2)});
    cases.push_back({"bitrate index 15", iso_frame(3, 15, 0)});
    cases.push_back({"sampling frequency 3", iso_frame(3, 4, 3)});
    layer2_frame lsf_reserved_rate = iso_frame(3, 4, 3);
    lsf_reserved_rate.lsf = true;
    cases.push_back({"low sampling rate, sampling frequency 3", lsf_reserved_rate});

    for (const refused& c : cases) {
        // The follower takes the header kind of the refused frame but a rate field and bitrate
        // index that are valid for mono, so it decodes under either kind. Its end position then
        // tells whether the decoder skipped the first frame or read it.
        layer2_frame next = good;
        next.chip = c.frame.chip;
        next.rate_field = 2;
        next.bitrate_index = 4;
        bit_writer w;
        write_frame(w, c.frame);
        const int64_t start = w.bits;
        write_frame(w, next);
        w.pad_to_byte();
        // The low-sampling-rate case needs both ISO formats: one so that its refused header is
        // considered at all, the other because the follower is an MPEG-1 frame.
        const int32_t formats = c.frame.chip  ? CHIP
                                : c.frame.lsf ? mpeg_audio::FORMAT_LAYER2 | mpeg_audio::FORMAT_LAYER2_LSF
                                              : mpeg_audio::FORMAT_LAYER2;
        const decode_result r = decode_image(w.bytes, formats);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.pos, start + frame_bits(next)) << c.what;
        // Equal samples from a fresh decoder show that the refused header left nothing behind in
        // the filter history.
        EXPECT_EQ(r.samples, decode_image(frames_image({next}), formats).samples) << c.what;
    }
}

TEST(MpegAudioHeaders, ChipFrameWithoutBlocksHasNoSamples)
{
    layer2_frame f;
    f.chip_b = 0;
    f.chip_v = 0;
    const decode_result r = decode_image(frames_image({f}), CHIP);
    ASSERT_TRUE(r.ok);
    // The call succeeds yet leaves count alone, so a caller that reuses one count variable must
    // reset it before the call or it will see the previous frame's value.
    EXPECT_EQ(r.count, UNSET);
    EXPECT_EQ(r.pos, frame_bits(f));  // header and side information only
}

TEST(MpegAudioHeaders, ChipBlockCountSetsTheSamples)
{
    struct row {
        int b, v;
        int32_t count;
    };
    // The rows follow count = 32 * min(36, 3 * b + v). For 1,2 that is 5 blocks and 160 samples;
    // for 15,3 it would be 48 blocks, which is held at 36 and gives 1152.
    for (const row& r : {row{15, 3, 1152}, row{12, 0, 1152}, row{1, 2, 160}, row{0, 1, 32}, row{3, 2, 352}}) {
        layer2_frame f;
        f.chip_b = r.b;
        f.chip_v = r.v;
        const decode_result d = decode_image(frames_image({f}), CHIP);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.count, r.count) << r.b << "," << r.v;
        // Whole granules are read: the position follows the last granule.
        EXPECT_EQ(d.pos, frame_bits(f));
    }
}

TEST(MpegAudioHeaders, ChipRateField)
{
    struct row {
        bool lsf;
        int field;
        int32_t rate;
    };
    // The lsf flag halves the rate, so field 0 gives 44100 or 22050. Field 3 is reported as rate 0
    // and the chip frame still decodes, whereas an ISO header with field 3 is refused.
    for (const row& r : {row{true, 2, 16000}, row{true, 3, 0}, row{false, 3, 0}, row{false, 0, 44100},
                         row{true, 0, 22050}, row{true, 1, 24000}}) {
        layer2_frame f;
        f.lsf = r.lsf;
        f.rate_field = r.field;
        const decode_result d = decode_image(frames_image({f}), CHIP);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.rate, r.rate) << r.lsf << "/" << r.field;
    }
}

TEST(MpegAudioHeaders, ProtectionBitAddsTheChecksum)
{
    layer2_frame f;
    f.chip = false;
    f.protection_bit = 1;
    const decode_result without = decode_image(frames_image({f}), ISO);
    f.protection_bit = 0;
    const decode_result with = decode_image(frames_image({f}), ISO);
    ASSERT_TRUE(without.ok && with.ok);
    // The bit is active low: 0 means that a 16-bit checksum is present. It lengthens the frame by
    // exactly those bits and must not shift the data read after it.
    EXPECT_EQ(with.pos, without.pos + 16);
    EXPECT_EQ(with.samples, without.samples);
}

TEST(MpegAudioHeaders, FormatsChooseTheHeader)
{
    layer2_frame chip_frame;
    layer2_frame iso_frame;
    iso_frame.chip = false;
    layer2_frame lsf_frame = iso_frame;
    lsf_frame.lsf = true;
    EXPECT_FALSE(decode_image(frames_image({lsf_frame}), mpeg_audio::FORMAT_LAYER2).ok);
    EXPECT_TRUE(decode_image(frames_image({lsf_frame}), mpeg_audio::FORMAT_LAYER2_LSF).ok);
    EXPECT_TRUE(decode_image(frames_image({iso_frame}), mpeg_audio::FORMAT_LAYER2).ok);
    // With ISO formats set, a chip frame is read as an ISO header.
    EXPECT_NE(decode_image(frames_image({chip_frame}), ISO).samples,
              decode_image(frames_image({chip_frame}), CHIP).samples);
}

TEST(MpegAudioLimit, FrameEndingAtTheLimitDecodes)
{
    layer2_frame f;
    f.seed = 3;
    const std::vector<uint8_t> image = frames_image({f});
    // The limit is the exact bit length and not the padded image size, so that taking one bit away
    // really cuts into the frame.
    const int32_t bits = int32_t(frame_bits(f));
    mpeg_audio decoder(image.data(), CHIP, false, 0);
    EXPECT_TRUE(decode_at(decoder, 0, bits).ok);
    const decode_result cut = decode_at(decoder, 0, bits - 1);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.pos, 0);
}

// Cut short inside every byte, the frame fails and no read passes the end
// of an exactly sized buffer (checked by AddressSanitizer).
TEST(MpegAudioLimit, NeverReadsPastTheLimit)
{
    for (bool chip_header : {true, false}) {
        layer2_frame f;
        f.chip = chip_header;
        f.mode = 0;
        f.bitrate_index = 14;
        f.rate_field = 1;
        f.table = 0;
        const std::vector<uint8_t> image = frames_image({f});
        // Stereo at a high bitrate index gives a long frame, so the cuts fall in the header, the
        // side information and the samples in turn. Even the longest cut, one byte short, has to
        // fail.
        for (size_t size = 2; size < image.size(); ++size) {
            std::vector<uint8_t> cut(image.begin(), image.begin() + ptrdiff_t(size));
            cut.shrink_to_fit();
            EXPECT_FALSE(decode_image(cut, chip_header ? CHIP : ISO).ok) << size;
        }
    }
}

TEST(MpegAudioRequantize, ThreeLevelCodewords)
{
    // Table 2, allocation code 1: three levels; scale index 3 scales by 1.0.
    struct row {
        int codeword;
        double value;
    };
    // One codeword packs three base-3 digits, one for each of three consecutive rows: 26 = 2*9 +
    // 2*3 + 2 gives digits 2,2,2 and the value 2/3, 13 gives 1,1,1 and zero, and 0 gives 0,0,0 and
    // -2/3.
    for (const row& r : {row{26, 2.0 / 3.0}, row{0, -2.0 / 3.0}, row{13, 0.0}}) {
        layer2_frame f;
        f.alloc_code = 1;
        f.scale_index = 3;
        f.code = r.codeword;
        // One granule makes exactly three rows, so decoder.sample still holds the values of this
        // codeword after the call.
        f.chip_b = 1;
        const std::vector<uint8_t> image = frames_image({f});
        mpeg_audio decoder(image.data(), CHIP, false, 0);
        ASSERT_TRUE(decode_at(decoder, 0, int32_t(image.size() * 8)).ok);
        for (int row_index = 0; row_index < 3; ++row_index)
            for (int sb = 0; sb < 8; ++sb)
                EXPECT_EQ(decoder.sample[0][row_index][sb], r.value) << r.codeword;
    }
}

TEST(MpegAudioRequantize, ScaleIndex63AndEmptyAllocationAreSilent)
{
    layer2_frame loud;
    loud.scale_index = 63;
    layer2_frame empty;
    empty.alloc_code = 0;
    // Each frame gets its own decoder through decode_image; with a shared one, history from an
    // earlier frame could sound and hide whether this frame is silent. The count stays 1152
    // because silence is still output.
    for (const layer2_frame& f : {loud, empty}) {
        const decode_result r = decode_image(frames_image({f}), CHIP);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.count, 1152);
        EXPECT_FALSE(any_nonzero(r.samples));
    }
}

TEST(MpegAudioRequantize, ScaleFactorSelection)
{
    // scfsi 2 reads one index for all three parts; 0 reads three.
    for (int scfsi : {0, 1, 2, 3}) {
        layer2_frame f;
        f.scfsi = scfsi;
        f.alloc_code = 1;
        f.scale_index = 10;
        // Without blocks the frame ends after the side information, so its end position counts the
        // scale index bits and nothing else.
        f.chip_b = 0;
        f.chip_v = 0;
        // Selections 1 and 3 share one index between two of the three parts, so two are read. With
        // 32 + 26 bits before them, the eight subbands end the frame at 218 bits for three
        // indexes, 170 for two and 122 for one.
        const int indexes = scfsi == 0 ? 3 : scfsi == 2 ? 1 : 2;
        const std::vector<uint8_t> image = frames_image({f});
        const decode_result r = decode_image(image, CHIP);
        ASSERT_TRUE(r.ok);
        // 32 header bits, 8 subbands of 4+3 bits allocation... then per subband
        // 2 selection bits and the indexes.
        EXPECT_EQ(r.pos, 32 + (2 * 4 + 6 * 3) + 8 * (2 + 6 * indexes)) << scfsi;
    }
}

TEST(MpegAudioOutput, ConversionRounding)
{
    struct row {
        double x;
        int16_t s;
    };
    // The rows match x * 32768 + 0.5 cut toward zero and then clamped. So -1.0 becomes -32767.5
    // and gives -32767, and it takes another 1/65536 below -1.0 to reach -32768. Rounding with
    // floor or to nearest would change these rows, and NaN has to be mapped to 0 explicitly
    // because converting it to an integer is undefined.
    const row rows[] = {
        {1.0, 32767},
        {-1.0, -32767},
        {-1.0000152587890625, -32768},
        {-1.00001, -32767},
        {0.99999, 32767},
        {-0.00001, 0},
        {-0.5 / 32768, 0},
        {0.5 / 32768, 1},
        {-1.5 / 32768, -1},
        {2.0, 32767},
        {-3.0, -32768},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32768},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const row& r : rows) {
        double values[32];
        int16_t out[64];
        for (double& v : values)
            v = r.x;
        mpeg_audio::to_int16(values, out, 2);
        EXPECT_EQ(out[0], r.s) << r.x;
        // With a stride of 2 the 32 values land on even indexes, so 62 is the last one written.
        // The odd entries belong to the other channel and stay untouched.
        EXPECT_EQ(out[62], r.s) << r.x;
    }
}

TEST(MpegAudioOutput, StereoInterleavesAndLsbReaderMatches)
{
    layer2_frame f;
    f.mode = 0;
    f.seed = 11;
    std::vector<uint8_t> image = frames_image({f, f});
    const decode_result stereo = decode_image(image, CHIP);
    ASSERT_TRUE(stereo.ok);
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.samples.size(), 2304u);

    // The same bits stored least significant bit first.
    std::vector<uint8_t> reversed = image;
    for (uint8_t& b : reversed) {
        uint8_t r = 0;
        // Bit i moves to bit 7 - i, so 0x01 becomes 0x80. The order of the bytes stays the same,
        // which is the layout the LSB reader expects.
        for (int i = 0; i < 8; ++i)
            r |= uint8_t(((b >> i) & 1) << (7 - i));
        b = r;
    }
    // Two decoders are needed because each keeps its own filter history; the second frame then
    // checks that both histories developed alike.
    mpeg_audio msb(image.data(), CHIP, false, 0);
    mpeg_audio lsb(reversed.data(), CHIP, true, 0);
    int32_t msb_pos = 0, lsb_pos = 0;
    for (int frame = 0; frame < 2; ++frame) {
        const decode_result a = decode_at(msb, msb_pos, int32_t(image.size() * 8));
        const decode_result b = decode_at(lsb, lsb_pos, int32_t(image.size() * 8));
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.pos, b.pos);
        EXPECT_EQ(a.samples, b.samples);
        msb_pos = a.pos;
        lsb_pos = b.pos;
    }
}

TEST(MpegAudioOutput, AlignmentRoundsTheEndUp)
{
    layer2_frame f;
    // The second frame leaves room behind the first, so an end rounded up by as much as 63 bits
    // still lies inside the image.
    const std::vector<uint8_t> image = frames_image({f, f});
    const int64_t bits = frame_bits(f);
    for (int32_t align : {8, 32, 64}) {
        mpeg_audio decoder(image.data(), CHIP, false, align);
        const decode_result r = decode_at(decoder, 0, int32_t(image.size() * 8));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pos, (bits + align - 1) / align * align) << align;
    }
}

TEST(MpegAudioOutput, ClearSilencesTheHistory)
{
    layer2_frame loud;
    layer2_frame silent;
    // A frame without allocation adds nothing to the filter, so any nonzero output after it comes
    // from the history. Decoding it twice from the same position makes clear() the one difference
    // that matters.
    silent.alloc_code = 0;
    const std::vector<uint8_t> image = frames_image({loud, silent});
    mpeg_audio decoder(image.data(), CHIP, false, 0);
    const int32_t limit = int32_t(image.size() * 8);
    const decode_result first = decode_at(decoder, 0, limit);
    ASSERT_TRUE(first.ok);
    // The silent frame still rings with the loud one's history...
    EXPECT_TRUE(any_nonzero(decode_at(decoder, first.pos, limit).samples));
    // ...unless the history is cleared.
    decoder.clear();
    EXPECT_FALSE(any_nonzero(decode_at(decoder, first.pos, limit).samples));
}

}  // namespace
