// Seeded fuzzing of the Layer II decoder with random and mutated frames:
// every call must stop in order, move forward on success and keep its
// outputs in range (run under the sanitizers for out-of-bounds reads).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "layer2_writer.h"
#include "sound/mpeg_audio.h"

namespace {

// Builds a pool of Layer II images from the fixture files and eight generated frame pairs, then
// for 1500 rounds takes random bytes or a damaged seed and runs a new decoder over it up to the
// first failing call. A failing call must leave pos where it was and a successful one must raise
// it, which is what brings the endless loop to an end. The assertions sit in a helper, where a
// fatal one returns from the helper alone, so the test asks HasFatalFailure after each round.
void decode_to_end(const std::vector<uint8_t>& image, int32_t formats, bool lsb, int32_t align, int32_t limit)
{
    // An exactly sized copy, so that a read past the end is caught.
    std::vector<uint8_t> exact(image);
    exact.shrink_to_fit();
    mpeg_audio decoder(exact.data(), formats, lsb, align);
    int16_t out[mpeg_audio::MAX_OUTPUT_VALUES];
    int32_t pos = 0, count = 0, rate = 0, channels = 0;
    for (;;) {
        const int32_t before = pos;
        if (!decoder.decode_frame(pos, limit, out, count, rate, channels)) {
            ASSERT_EQ(pos, before);
            return;
        }
        ASSERT_GT(pos, before);
        ASSERT_TRUE(channels == 1 || channels == 2);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 1152);
    }
}

TEST(MpegAudioFuzz, RandomAndMutatedFramesStopInOrder)
{
    std::mt19937 rng(20261215);
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(SOUND_FIXTURE_DIR))
        if (entry.path().extension() == ".mp2") {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    for (int i = 0; i < 8; ++i) {
        layer2_frame f;
        f.seed = rng();
        f.mode = int(rng() % 4);
        f.mode_extension = int(rng() % 4);
        // The chip header refuses table fields 5 to 7, so the draw stops at 4 to keep the
        // undamaged seed decodable.
        f.table = int(rng() % 5);
        f.chip_b = int(rng() % 16);
        f.chip_v = int(rng() % 4);
        f.lsf = rng() & 1;
        seeds.push_back(frames_image({f, f}));
    }
    ASSERT_FALSE(seeds.empty());

    const int32_t formats[] = {mpeg_audio::FORMAT_CHIP, 2, 4, 6, 22, 31};
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> image;
        if (round % 3 == 0) {
            image.resize(1 + rng() % 1200);
            for (uint8_t& b : image)
                b = uint8_t(rng() & rng());  // sparse zeros and ones
            if (rng() & 1)
                for (size_t at = 0; at + 2 < image.size(); at += 1 + rng() % 300) {
                    // 0xFF followed by a byte from 0xE0 up gives eleven ones in a row, so the
                    // frame search meets header candidates inside the noise.
                    image[at] = 0xFF;
                    image[at + 1] = uint8_t(0xE0 | (rng() & 0x1F));
                }
        } else {
            image = seeds[rng() % seeds.size()];
            const int flips = 1 + int(rng() % 40);
            for (int k = 0; k < flips; ++k)
                image[rng() % image.size()] ^= uint8_t(1u << (rng() % 8));
            if (rng() % 4 == 0)
                image.resize(1 + rng() % image.size());
        }
        const int32_t bits = int32_t(image.size() * 8);
        // The modulus is bits + 1 so that a drawn limit can be anything from 0 to the full length,
        // including positions inside a byte.
        const int32_t limit = rng() % 5 == 0 ? int32_t(rng() % uint32_t(bits + 1)) : bits;
        decode_to_end(image, formats[rng() % std::size(formats)], rng() % 8 == 0, rng() % 6 == 0 ? 32 : 0, limit);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
