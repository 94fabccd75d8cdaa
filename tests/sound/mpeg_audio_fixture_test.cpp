// Layer II decoder against streams made by a standard encoder and PCM made
// by a standard decoder (see fixtures/make_fixtures.sh), and the same frames
// with their headers rewritten into the YMZ770's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sound/mpeg_audio.h"
#include "sound/mpeg_audio_tables.h"

namespace {

constexpr int32_t ISO = mpeg_audio::FORMAT_LAYER2 | mpeg_audio::FORMAT_LAYER2_LSF;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> fixture_streams()
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(SOUND_FIXTURE_DIR))
        if (entry.path().extension() == ".mp2")
            paths.push_back(entry.path());
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct decoded_stream {
    std::vector<int16_t> samples;
    std::vector<std::vector<int16_t>> frames;
    std::set<int32_t> tables;
    int32_t channels = 0;
};

// Decodes from bit 0 until decode_frame returns false, with pos carrying the bit position from one
// call to the next. count is per channel, so each frame adds count * channels values. The samples
// are kept both joined and frame by frame, and channels ends with what the last call left there.
decoded_stream decode_all(const std::vector<uint8_t>& bytes, int32_t formats)
{
    decoded_stream d;
    mpeg_audio decoder(bytes.data(), formats, false, 0);
    int16_t out[mpeg_audio::MAX_OUTPUT_VALUES];
    int32_t pos = 0, count = 0, rate = 0;
    while (decoder.decode_frame(pos, int32_t(bytes.size() * 8), out, count, rate, d.channels)) {
        d.frames.emplace_back(out, out + count * d.channels);
        d.samples.insert(d.samples.end(), out, out + count * d.channels);
        d.tables.insert(decoder.table_index);
    }
    return d;
}

// Frame starts of a constant-bitrate ISO stream, from the frame lengths.
std::vector<size_t> iso_frame_starts(const std::vector<uint8_t>& bytes)
{
    // The zeros at index 0 and 15 mark bitrates from which no frame length can be computed; the
    // walk stops on them.
    static const int kbps_mpeg1[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int kbps_lsf[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const bool lsf = !(bytes[at + 1] & 0x08);
        const int* kbps = lsf ? kbps_lsf : kbps_mpeg1;
        const int bitrate = kbps[bytes[at + 2] >> 4];
        const int rate = mpeg_sample_rates[((bytes[at + 2] >> 2) & 3) + (lsf ? 4 : 0)];
        const int padding = (bytes[at + 2] >> 1) & 1;
        // This check comes before the division by rate. The failure is not fatal, so the caller
        // gets the starts found so far.
        if (bytes[at] != 0xFF || bitrate == 0 || rate == 0) {
            ADD_FAILURE() << "no frame header at byte " << at;
            break;
        }
        starts.push_back(at);
        // A frame holds 1152 samples, which makes 144 bytes per bit/s over the sample rate: 64
        // kbit/s at 48000 Hz gives 192 bytes, plus one if padded.
        at += size_t(144000 * bitrate / rate + padding);
    }
    return starts;
}

// Rewrites one ISO header (without checksum) into the chip's header with
// 3 b + v blocks; the side information and audio data stay in place.
void rewrite_header(uint8_t* h, int b, int v)
{
    // All ISO fields are read before the header is overwritten, so h must still hold an ISO
    // header. Running this twice on the same frame would misread the chip's fields.
    const bool lsf = !(h[1] & 0x08);
    const int bitrate = h[2] >> 4;
    const int rate = (h[2] >> 2) & 3;
    const int mode = h[3] >> 6;
    const int ext = (h[3] >> 4) & 3;
    const int table = lsf ? 4 : mpeg_table_select[mode == 3 ? 0 : 1][rate][bitrate];
    // A failed assertion leaves only this function, with the header unchanged; the caller carries
    // on.
    ASSERT_GE(table, 0);
    ASSERT_TRUE(h[1] & 1) << "fixtures carry no checksum";
    // Same field order as the chip branch of write_frame, and also 32 bits long, so what follows
    // need not move. One channel, rate field 1, table 2 and b = 12, v = 0 give 0xFFFCC4C4.
    const uint32_t word = 0xFFFu << 20 | uint32_t(lsf ? 2 : 6) << 17 | uint32_t(b) << 12 | uint32_t(rate) << 10
                          | uint32_t(v) << 8 | uint32_t(mode) << 6 | uint32_t(ext) << 4 | uint32_t(table) << 1;
    h[0] = uint8_t(word >> 24);
    h[1] = uint8_t(word >> 16);
    h[2] = uint8_t(word >> 8);
    h[3] = uint8_t(word);
}

std::vector<uint8_t> as_chip_stream(std::vector<uint8_t> bytes)
{
    // The frame starts are all found before the first rewrite, because the walk needs the ISO
    // bitrate fields that rewriting replaces. 12 and 0 give the full 36 blocks.
    for (size_t at : iso_frame_starts(bytes))
        rewrite_header(&bytes[at], 12, 0);
    return bytes;
}

TEST(MpegAudioFixtures, MatchTheReferenceDecoder)
{
    const auto streams = fixture_streams();
    ASSERT_GE(streams.size(), 16u);
    std::set<int32_t> tables;
    for (const auto& path : streams) {
        std::filesystem::path pcm_path = path;
        pcm_path.replace_extension(".pcm");
        const std::vector<uint8_t> pcm_bytes = read_bytes(pcm_path);
        std::vector<int16_t> reference(pcm_bytes.size() / 2);
        // The PCM files are little-endian 16-bit samples.
        for (size_t i = 0; i < reference.size(); ++i)
            reference[i] = int16_t(pcm_bytes[2 * i] | pcm_bytes[2 * i + 1] << 8);

        const decoded_stream d = decode_all(read_bytes(path), ISO);
        tables.insert(d.tables.begin(), d.tables.end());
        // Equal sizes also keep the indexing below in range, and a missing PCM file fails here if
        // the stream decoded to anything.
        ASSERT_EQ(d.samples.size(), reference.size()) << path.filename();
        int worst = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            worst = std::max(worst, std::abs(d.samples[i] - reference[i]));
        // Samples may differ from the reference by up to 2 steps of the 16-bit range.
        EXPECT_LE(worst, 2) << path.filename();
    }
    // Together the fixtures must exercise all five allocation tables.
    EXPECT_EQ(tables, (std::set<int32_t>{0, 1, 2, 3, 4}));
}

TEST(MpegAudioFixtures, ChipHeadersDecodeTheSame)
{
    for (const auto& path : fixture_streams()) {
        const std::vector<uint8_t> bytes = read_bytes(path);
        const decoded_stream iso_decoded = decode_all(bytes, ISO);
        const decoded_stream chip_decoded = decode_all(as_chip_stream(bytes), mpeg_audio::FORMAT_CHIP);
        // Both sides come from the same decoder, so the match has to be exact, without the
        // tolerance used against the reference.
        EXPECT_EQ(chip_decoded.samples, iso_decoded.samples) << path.filename();
    }
}

// A chip frame of k blocks gives the first 32 k samples of its 36-block twin,
// also when earlier frames have filled the synthesis history.
TEST(MpegAudioFixtures, ShortChipFrameIsAPrefixOfItsTwin)
{
    for (const char* name : {"s48_mono_64_sweep.mp2", "s44_joint_256_burst.mp2", "s16_joint_32_sweep.mp2"}) {
        const std::vector<uint8_t> iso_stream = read_bytes(std::filesystem::path(SOUND_FIXTURE_DIR) / name);
        const std::vector<size_t> starts = iso_frame_starts(iso_stream);
        const std::vector<uint8_t> chip_stream = as_chip_stream(iso_stream);
        const decoded_stream full = decode_all(chip_stream, mpeg_audio::FORMAT_CHIP);
        ASSERT_GE(starts.size(), 3u);
        // The lengths cover every remainder of k / 3, so the last granule is used in part as well
        // as whole.
        for (int k : {1, 2, 3, 4, 5, 17, 35}) {
            std::vector<uint8_t> bytes = chip_stream;
            // The third frame already has a chip header here, and rewrite_header reads ISO fields,
            // so the original four bytes go back first. For k = 17 it then gets b = 5, v = 2.
            std::copy_n(&iso_stream[starts[2]], 4, &bytes[starts[2]]);
            rewrite_header(&bytes[starts[2]], k / 3, k % 3);
            mpeg_audio decoder(bytes.data(), mpeg_audio::FORMAT_CHIP, false, 0);
            int16_t out[mpeg_audio::MAX_OUTPUT_VALUES];
            int32_t pos = 0, count = 0, rate = 0, channels = 0;
            const int32_t limit = int32_t(bytes.size() * 8);
            // The first two frames fill the synthesis history; out and count are left holding the
            // third.
            for (int frame = 0; frame < 3; ++frame)
                ASSERT_TRUE(decoder.decode_frame(pos, limit, out, count, rate, channels));
            // Checked before the comparison, so that it reads no further than the twin's 36
            // blocks.
            ASSERT_EQ(count, 32 * k) << name;
            const std::vector<int16_t>& twin = full.frames[2];
            EXPECT_TRUE(std::equal(out, out + count * channels, twin.begin())) << name << " k=" << k;
        }
    }
}

}  // namespace
