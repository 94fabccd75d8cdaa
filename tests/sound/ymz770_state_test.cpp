// YMZ770 save-state section: size and layout, round trips, resuming
// mid-phrase, truncated and refused sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sound/mpeg_audio.h"
#include "tests/state_digest.h"
#include "ymz770_test_rom.h"

namespace {

// Pins the byte layout of the save-state section and checks that loading it brings back a running
// chip. start_busy sets off a chip on the ROM from busy_rom, which is rendered to a point inside
// its phrases and saved; a second chip on the same ROM then loads the section, which is left
// whole, cut short or changed in one field. Results are compared as bytes, as live fields and as
// sound. The offsets below are written out apart from the code that writes the section, so a
// deliberate layout change has to be made here too.
constexpr size_t CHANNEL_SIZE = 37720;
// Seven bytes come before the channels. Sixteen channels of 37720 bytes then end at 7 + 603520 =
// 603527, which is where sequencer_at starts.
constexpr size_t channel_at(int c) { return 7 + CHANNEL_SIZE * size_t(c); }
constexpr size_t decoder_at(int c) { return channel_at(c) + 8232; }
constexpr size_t sequencer_at(int s) { return 603527 + 20 * size_t(s); }
// The terms are the decoder fields stored ahead of the history positions, 21280 bytes in sum. The
// last one, 16384, is the sample history, so the double just before this offset is its final
// entry.
constexpr size_t history_pos_at(int c) { return decoder_at(c) + 32 + 256 + 256 + 768 + 1536 + 1536 + 512 + 16384; }

uint32_t le32(const state_stream& s, size_t at)
{
    return uint32_t(s[at]) | uint32_t(s[at + 1]) << 8 | uint32_t(s[at + 2]) << 16 | uint32_t(s[at + 3]) << 24;
}

void put_le32(state_stream& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> busy_rom()
{
    test_rom rom;
    for (int p = 0; p < 8; ++p)
        rom.add_phrase(p, {phrase_frame(36, uint32_t(10 + p)), phrase_frame(36, uint32_t(20 + p)),
                           phrase_frame(7 + p, uint32_t(30 + p))});
    // Sequence 0 starts channels 0-7 on their phrases with a wait between.
    std::vector<uint8_t> pairs;
    for (int c = 0; c < 8; ++c) {
        // Five pairs per channel: phrase, volume, pan, start with loop, wait. At one pair per
        // sample and 32 samples for the wait, channels start 36 samples apart, so each is at a
        // different point of its phrase when the state is saved.
        pairs.insert(pairs.end(), {uint8_t(0x40 + 4 * c), uint8_t(c), uint8_t(0x41 + 4 * c), uint8_t(100 + c),
                                   uint8_t(0x42 + 4 * c), uint8_t(2 * c), uint8_t(0x43 + 4 * c), 0x03, 0x0E, 0});
    }
    pairs.insert(pairs.end(), {0x0F, 0});
    rom.add_sequence(0, pairs);
    return rom.image;
}

void start_busy(test_chip& t)
{
    t.reg(0x01, 200);
    // 0x16 gives shift 6 and clip mode 1. The next write starts sequencer 0, whose sequence number
    // is still 0 after reset.
    t.reg(0x02, 0x16);
    t.reg(0x81, 0x02);
}

bool load(test_chip& t, const state_stream& s)
{
    state_reader r = state_reader_over(s.data(), s.size());
    ymz770_state_read(t.chip(), r);
    // A reader that stopped early without an error would also be wrong, so the whole section must
    // have been consumed.
    return !r.failed && r.pos == s.size();
}

TEST(Ymz770State, SizeAndLayout)
{
    test_chip t(busy_rom());
    const state_stream fresh = t.state();
    ASSERT_EQ(fresh.size(), YMZ770_STATE_SIZE);
    EXPECT_EQ(fresh[channel_at(9) + 2], 64);  // pan after reset
    EXPECT_EQ(fresh[channel_at(9) + 4], 64);  // the reserved bytes 0, 64, 0
    EXPECT_EQ(le32(fresh, decoder_at(15)), uint32_t(mpeg_audio::FORMAT_CHIP));
    EXPECT_EQ(le32(fresh, history_pos_at(3)), 512u);
    double cos00;
    // The section is packed and channels begin at an odd offset, so the double may be unaligned
    // and has to be copied out instead of being read through a pointer.
    std::memcpy(&cos00, &fresh[history_pos_at(3) + 8], 8);
    EXPECT_EQ(cos00, 1.0);

    start_busy(t);
    t.render(3000);
    const state_stream busy = t.state();
    ASSERT_EQ(busy.size(), YMZ770_STATE_SIZE);
    const ymz770_channel& ch = t.chip().channel[6];
    EXPECT_EQ(busy[3], 200);  // master volume
    EXPECT_EQ(busy[channel_at(6)], ch.phrase);
    EXPECT_EQ(busy[channel_at(6) + 14], ch.volume_reg);
    EXPECT_EQ(busy[channel_at(6) + 16], ch.playing);
    EXPECT_EQ(le32(busy, channel_at(6) + 8216), uint32_t(ch.remaining));
    EXPECT_EQ(le32(busy, channel_at(6) + 8228), uint32_t(ch.bit_pos));
    EXPECT_EQ(le32(busy, sequencer_at(0) + 12), t.chip().sequencer[0].offset);
    EXPECT_EQ(busy[sequencer_at(0) + 17], t.chip().sequencer[0].playing);
}

// The section of a fixed chip mid-phrase, recorded when the layout was
// fixed: a change to what the writer puts out, or to what the reader takes
// back, changes these bytes.
TEST(Ymz770State, SectionMatchesTheRecordedBytes)
{
    const std::vector<uint8_t> image = busy_rom();
    test_chip a(image);
    start_busy(a);
    a.render(3000);
    // Fields the scenario leaves alike get values of their own, so that two
    // fields trading places changes the bytes.
    ymz770_device& chip = a.chip();
    chip.reg0_bit1 = 1;
    for (uint8_t i = 0; i < 5; ++i)
        chip.channel[2].filler_b[i] = uint8_t(0xA0 + i);
    chip.channel[2].decoder->bound = 3;
    for (int s = 0; s < 8; ++s) {
        uint8_t pattern[sizeof(ymz770_sequencer)];
        for (size_t i = 0; i < sizeof pattern; ++i)
            pattern[i] = uint8_t(16 * s + i + 1);
        std::memcpy(&chip.sequencer[s], pattern, sizeof pattern);
        // The byte pattern would leave a sequence number above 255, which the reader refuses, so
        // this field gets a valid number that still differs between sequencers.
        chip.sequencer[s].sequence = uint16_t(s);
    }
    const state_digest recorded{YMZ770_STATE_SIZE, 0x91d8416fd8503ac1ull};
    const state_stream saved = a.state();
    EXPECT_EQ(digest_of(saved), recorded);

    test_chip b(image);
    ASSERT_TRUE(load(b, saved));
    EXPECT_EQ(digest_of(b.state()), recorded);
}

TEST(Ymz770State, RoundTripsAndResumesBitIdentically)
{
    const std::vector<uint8_t> image = busy_rom();
    test_chip a(image);
    start_busy(a);
    // Channel 0 starts within the first four samples and the last channel about 250 later, so at
    // 777 all eight are inside their first 1152-sample frame, with decoded values still waiting to
    // be played.
    a.render(777);
    const state_stream saved = a.state();

    test_chip b(image);
    ASSERT_TRUE(load(b, saved));
    EXPECT_EQ(b.state(), saved);  // write, read, write

    std::vector<float> a_first, b_first;
    const std::vector<float> a_second = a.render(5000, &a_first);
    const std::vector<float> b_second = b.render(5000, &b_first);
    EXPECT_EQ(a_first, b_first);
    EXPECT_EQ(a_second, b_second);
    // Equal states after another 5000 samples also catch differences that have not reached the
    // output yet, such as in a filter history.
    EXPECT_EQ(a.state(), b.state());
}

TEST(Ymz770State, TruncatedSectionFails)
{
    const std::vector<uint8_t> image = busy_rom();
    test_chip a(image);
    start_busy(a);
    a.render(2000);
    const state_stream saved = a.state();
    // The cut falls inside the decoder of channel 5, so channels 0 to 4 are complete in the stream
    // and must be restored from it.
    const state_stream cut(saved.begin(), saved.begin() + ptrdiff_t(decoder_at(5) + 1000));

    test_chip b(image);
    state_reader r = state_reader_over(cut.data(), cut.size());
    ymz770_state_read(b.chip(), r);
    EXPECT_TRUE(r.failed);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(b.chip().channel[c].bit_pos, a.chip().channel[c].bit_pos) << c;
        EXPECT_EQ(b.chip().channel[c].decoder->history_pos[0], a.chip().channel[c].decoder->history_pos[0]);
    }
    const mpeg_audio& d = *b.chip().channel[5].decoder;
    // The half-read decoder is left zeroed, with no mix of old and loaded history. Position 0 also
    // differs from the 512 that a normal clear sets.
    EXPECT_EQ(d.history_pos[0], 0);
    for (double h : d.history[0])
        ASSERT_EQ(h, 0.0);
}

// Values the chip cannot run from are refused like a damaged stream.
TEST(Ymz770State, RefusesValuesOutsideTheirRange)
{
    const std::vector<uint8_t> image = busy_rom();
    test_chip a(image);
    start_busy(a);
    a.render(1500);
    const state_stream saved = a.state();
    struct corruption {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    uint32_t inf_high;
    // These are the upper four bytes of the double on a little-endian host. They hold the
    // exponent, so whatever lower half stays in the section, the patched value is an infinity or a
    // NaN.
    std::memcpy(&inf_high, reinterpret_cast<const char*>(&inf) + 4, 4);
    // One field is changed per case and the rest of the section stays valid, so a refusal can be
    // put down to that field. Values such as 4097 and 513 lie just past the largest value allowed.
    const corruption cases[] = {
        {"read index", channel_at(2) + 8220, 4000},
        {"negative remaining", channel_at(2) + 8216, uint32_t(-1)},
        {"remaining past the buffer", channel_at(2) + 8216, 4097},
        {"channel bit position", channel_at(2) + 8228, uint32_t(-8)},
        {"phrase number", channel_at(4), 256},
        {"sequence number", sequencer_at(1) + 4, 300},
        {"decoder format", decoder_at(1), 6},
        {"alignment", decoder_at(1) + 4, 7},
        {"history position", history_pos_at(1), 513},
        {"negative history position", history_pos_at(1) + 4, uint32_t(-32)},
        {"decoder bit position", history_pos_at(1) + 8 + 8192, uint32_t(-1)},
        {"non-finite history", history_pos_at(1) - 8 + 4, inf_high},
    };
    {
        // The unchanged section has to load first; otherwise the refusals below would prove
        // nothing.
        test_chip b(image);
        EXPECT_TRUE(load(b, saved));
    }
    for (const corruption& c : cases) {
        state_stream bad = saved;
        // These two fields are 16 bits wide, and a four-byte write would spill into their
        // neighbours. The branch goes by the text of what, so renaming either case changes how it
        // is patched.
        if (std::string(c.what) == "phrase number" || std::string(c.what) == "sequence number") {
            bad[c.at] = uint8_t(c.value);
            bad[c.at + 1] = uint8_t(c.value >> 8);
        } else {
            put_le32(bad, c.at, c.value);
        }
        test_chip b(image);
        state_reader r = state_reader_over(bad.data(), bad.size());
        ymz770_state_read(b.chip(), r);
        EXPECT_TRUE(r.failed) << c.what;
        // Nothing refused is left in place to run from.
        b.render(2000);
    }
}

}  // namespace
