// YMZ770: register window and hook, channel control, sequencers, the mix
// arithmetic and the life of a phrase, on a small synthetic sound ROM.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/mpeg_audio.h"
#include "tests/support/failing_allocation.h"
#include "ymz770_test_rom.h"

namespace {

// Drives the chip through its registers and through command sequences in a small synthetic ROM,
// then checks its fields and both outputs. Expected sound comes from reference_samples, which runs
// a separate decoder over the same ROM bytes, while set_unity makes the second output equal to the
// decoded values. Sequencer tests render one sample at a time, since a sequencer runs one pair per
// sample and master volume shows which pair ran. Registers are written before rendering because a
// start only sets the position; decoding happens during the render.
constexpr uint8_t channel_reg(int c, int function) { return uint8_t(0x40 + 4 * c + function); }
// Each sequencer owns sixteen registers, so sequencer 3 with function 6 is 0xB6. Sequencers run
// from 0 to 7, which keeps the result within eight bits.
constexpr uint8_t sequencer_reg(int s, int function) { return uint8_t(0x80 + 16 * s + function); }

// The samples a fresh decoder gives for `frames` decoded in turn from the
// start of `image` at `offset`, `passes` times over (the history carries on).
std::vector<int16_t> reference_samples(const std::vector<uint8_t>& image, uint32_t offset, int passes = 1)
{
    mpeg_audio decoder(image.data(), mpeg_audio::FORMAT_CHIP, false, 0);
    std::vector<int16_t> out;
    int16_t frame[mpeg_audio::MAX_OUTPUT_VALUES];
    // The decoder is not cleared between passes, just as a looping channel keeps its filter
    // history when it goes back to the first frame.
    for (int p = 0; p < passes; ++p) {
        int32_t pos = int32_t(offset * 8), count = 0, rate = 0, channels = 0;
        for (;;) {
            // A frame without blocks succeeds but does not write count. Without this reset the
            // previous 1152 would remain and stale samples would be added again.
            count = 0;
            if (!decoder.decode_frame(pos, int32_t(image.size() * 8), frame, count, rate, channels) || count == 0)
                break;
            out.insert(out.end(), frame, frame + count);
            // A frame shorter than 1152 samples ends the phrase on the chip, so nothing after it
            // is collected.
            if (count < 1152)
                break;
        }
    }
    return out;
}

// Full-size channel at unity: the second output carries the decoded values.
void set_unity(test_chip& t, int c)
{
    t.reg(0x01, 1);     // master volume
    t.reg(0x02, 0x07);  // shift 7, no clipping
    t.reg(channel_reg(c, 1), 128);
    // The register value is shifted left by three, so 16 becomes pan 128. The first output is
    // scaled by 128 - pan and is therefore silent, while the second gets the full value; volume
    // 128 and master 1 with shift 7 are both factors of one.
    t.reg(channel_reg(c, 2), 16);  // pan 128
}

std::vector<int16_t> as_samples(const std::vector<float>& out)
{
    std::vector<int16_t> s;
    for (float v : out)
        s.push_back(int16_t(std::lround(v * 32768.0f)));
    return s;
}

TEST(Ymz770Registers, LatchAndHook)
{
    test_chip t(test_rom{}.image);
    ymz770_device& chip = t.chip();
    // The hook runs before the write, so it sees the old value.
    static int seen = -1;
    chip.stream_hook.user = &chip;
    // A lambda without captures converts to a plain function pointer. That is why the observed
    // value goes to a static variable and the chip arrives through user.
    chip.stream_hook.callback = [](void* user) { seen = static_cast<ymz770_device*>(user)->master_volume; };
    ymz770_write(chip, 4, 0x01);  // even: latch only
    EXPECT_EQ(chip.index_latch, 0x01);
    EXPECT_EQ(seen, -1);
    // An odd offset writes to the register that the last even write latched, and the latch stays
    // in force, so the write of 0x31 below needs no new one.
    ymz770_write(chip, 7, 0x30);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(chip.master_volume, 0x30);
    ymz770_write(chip, 1, 0x31);  // the same register again
    EXPECT_EQ(seen, 0x30);
    EXPECT_EQ(chip.master_volume, 0x31);
    chip.stream_hook.callback = nullptr;
    ymz770_write(chip, 1, 0x32);  // no callback: the write alone
    EXPECT_EQ(chip.master_volume, 0x32);
}

TEST(Ymz770Registers, RegistersWithoutEffectChangeNothing)
{
    test_chip t(test_rom{}.image);
    t.reg(channel_reg(2, 2), 5);
    const state_stream before = t.state();
    std::vector<uint8_t> dead;
    for (int r = 0x03; r < 0x40; ++r)
        dead.push_back(uint8_t(r));
    for (int r = 0x60; r < 0x80; ++r)
        dead.push_back(uint8_t(r));
    for (int s = 0; s < 8; ++s)
        for (int f : {4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15})
            dead.push_back(sequencer_reg(s, f));
    // Two values are tried because 0xFF sets all bits while 0x02 is the plain start command of the
    // control registers. The whole saved state is compared afterwards, so a side effect on another
    // channel or sequencer would show too.
    for (uint8_t r : dead) {
        ymz770_reg_write(t.chip(), r, 0xFF);
        ymz770_reg_write(t.chip(), r, 0x02);
    }
    EXPECT_EQ(t.state(), before);
}

TEST(Ymz770Registers, GlobalAndChannelFields)
{
    test_chip t(test_rom{}.image);
    ymz770_device& chip = t.chip();
    t.reg(0x00, 0x03);
    EXPECT_EQ(chip.mute, 1);
    EXPECT_EQ(chip.reg0_bit1, 1);
    // 0xDB is 11011011 in binary: the low three bits give shift 3 and bits 4 to 6 give clip mode
    // 5. The bits between and above them are ignored.
    t.reg(0x02, 0xDB);
    EXPECT_EQ(chip.shift, 3);
    EXPECT_EQ(chip.clip_mode, 5);
    t.reg(0x5C, 77);  // channel 7's phrase
    EXPECT_EQ(chip.channel[7].phrase, 77);
    struct pan_row {
        uint8_t reg, pan;
    };
    // Five bits of the register count and are multiplied by 8, so 33 wraps to 1 and gives 8, and
    // 31 gives the largest pan, 248.
    for (const pan_row& p : {pan_row{16, 128}, pan_row{33, 8}, pan_row{0, 0}, pan_row{31, 248}}) {
        t.reg(channel_reg(3, 2), p.reg);
        EXPECT_EQ(chip.channel[3].pan, p.pan) << int(p.reg);
    }
    EXPECT_EQ(chip.channel[1].volume, 0);
    t.reg(channel_reg(1, 1), 0);
    // Writing the volume register sets volume to full scale even when the value is 0; until the
    // first such write volume is 0 and the channel is silent.
    EXPECT_EQ(chip.channel[1].volume, 0x1000000);
    EXPECT_EQ(chip.channel[1].volume_reg, 0);
}

TEST(Ymz770Channels, ControlStartsStopsAndLoops)
{
    test_rom rom;
    rom.add_phrase(3, {phrase_frame(36, 1), phrase_frame(36, 2)});
    // This puts the same start address back and changes the flags to 5. A table entry is four
    // bytes, flags first and then a 24-bit big-endian address, so phrase 3 lies at bytes 12 to 15.
    rom.set_phrase(3, rom.image[4 * 3 + 1] << 16 | rom.image[4 * 3 + 2] << 8 | rom.image[4 * 3 + 3], 5);
    const uint32_t start = uint32_t(rom.image[13] << 16 | rom.image[14] << 8 | rom.image[15]);
    test_chip t(rom.image);
    ymz770_channel& ch = t.chip().channel[7];
    t.reg(channel_reg(7, 0), 3);

    t.reg(0x5F, 0x02);  // start
    EXPECT_EQ(ch.playing, 1);
    EXPECT_EQ(ch.bit_pos, int32_t(start * 8));
    EXPECT_EQ(ch.phrase_flags, 5);
    EXPECT_EQ(ch.loop, 0);
    t.render(10);
    const int32_t advanced = ch.bit_pos;
    EXPECT_GT(advanced, int32_t(start * 8));

    // In the control register bit 0 sets loop to 255 or 0, bit 1 starts, and bit 2 leaves a
    // playing channel alone, so that it is neither restarted nor stopped. With neither bit 1 nor
    // bit 2 set the channel stops.
    t.reg(0x5F, 0x07);  // start if idle, loop: a playing channel stays put
    EXPECT_EQ(ch.bit_pos, advanced);
    EXPECT_EQ(ch.loop, 255);
    t.reg(0x5F, 0x04);  // loop only
    EXPECT_EQ(ch.loop, 0);
    EXPECT_EQ(ch.playing, 1);
    t.reg(0x5F, 0x05);
    EXPECT_EQ(ch.loop, 255);
    t.reg(0x5F, 0x03);  // restart, loop: back to the first frame
    EXPECT_EQ(ch.bit_pos, int32_t(start * 8));
    EXPECT_EQ(ch.remaining, 1142);  // the decoded values still play first
    t.reg(0x5F, 0x00);              // stop
    EXPECT_EQ(ch.playing, 0);
    EXPECT_EQ(ch.loop, 0);
    t.reg(0x5F, 0x06);  // start if idle
    EXPECT_EQ(ch.playing, 1);
}

TEST(Ymz770Channels, UpperChannelsNeverStart)
{
    test_rom rom;
    rom.add_phrase(0, {phrase_frame(36, 1)});
    test_chip t(rom.image);
    // The 32 registers cover channels 0 to 7 with four each, the fourth being control. Nothing is
    // rendered, so playing shows the effect of the start alone.
    for (int r = 0x40; r < 0x60; ++r)
        t.reg(uint8_t(r), (r & 3) == 3 ? 0x03 : 0x10);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(t.chip().channel[c].playing, c < 8 ? 1 : 0) << c;
}

// Reads master volume after every sample, the sequencers' favourite probe.
std::vector<int> master_volume_trace(test_chip& t, int samples)
{
    std::vector<int> trace;
    for (int i = 0; i < samples; ++i) {
        t.render(1);
        trace.push_back(t.chip().master_volume);
    }
    return trace;
}

TEST(Ymz770Sequencers, PairsRunOnePerSampleAndWaitsLast32TimesTPlusOne)
{
    test_rom rom;
    rom.add_sequence(0, {0x01, 1, 0x01, 2, 0x01, 3, 0x0E, 0, 0x01, 4, 0x0F, 0});
    rom.add_sequence(1, {0x0E, 0, 0x01, 9, 0x0F, 0});
    test_chip t(rom.image);
    t.reg(sequencer_reg(0, 0), 0);
    t.reg(sequencer_reg(0, 1), 0x02);
    // The wait runs at index 3 with T = 0 and lasts 32 * (0 + 1) samples, so the next pair runs at
    // index 35 and the end at 36.
    const std::vector<int> trace = master_volume_trace(t, 40);
    EXPECT_EQ(trace[0], 1);
    EXPECT_EQ(trace[1], 2);
    EXPECT_EQ(trace[2], 3);
    EXPECT_EQ(trace[34], 3);
    EXPECT_EQ(trace[35], 4);
    EXPECT_EQ(t.chip().sequencer[0].playing, 0);  // the end ran in step 36

    // T = 256: the next pair runs 8,224 samples after the wait.
    t.reg(sequencer_reg(2, 0), 1);
    t.reg(sequencer_reg(2, 2), 1);
    t.reg(sequencer_reg(2, 3), 0);
    t.reg(sequencer_reg(2, 1), 0x02);
    // Registers 2 and 3 hold the high and low byte of T, here 256, and 32 * 257 is 8224. The wait
    // itself runs on the first of these samples, so the pair after it falls on the one rendered
    // next.
    t.render(8224);
    EXPECT_EQ(t.chip().master_volume, 4);
    t.render(1);
    EXPECT_EQ(t.chip().master_volume, 9);
}

TEST(Ymz770Sequencers, StartsTakeEffectInSequencerOrder)
{
    test_rom rom;
    // Sequencers run in rising order within a sample, so one started by a lower number still gets
    // its turn in that sample, while one started by a higher number waits for the next.
    rom.add_sequence(0, {0xD0, 1, 0xD1, 0x02, 0x0F, 0});  // sequencer 5 plays sequence 1
    rom.add_sequence(1, {0x01, 7, 0x0F, 0});
    rom.add_sequence(2, {0x80, 3, 0x81, 0x02, 0x0F, 0});  // sequencer 0 plays sequence 3
    rom.add_sequence(3, {0x01, 9, 0x0F, 0});
    {
        test_chip t(rom.image);
        t.reg(sequencer_reg(0, 1), 0x02);
        const std::vector<int> trace = master_volume_trace(t, 3);
        EXPECT_EQ(trace[1], 7);  // sequencer 5 ran in the step that started it
    }
    {
        test_chip t(rom.image);
        t.reg(sequencer_reg(5, 0), 2);
        t.reg(sequencer_reg(5, 1), 0x02);
        const std::vector<int> trace = master_volume_trace(t, 3);
        EXPECT_EQ(trace[1], 0);  // sequencer 0 had already run in that step
        EXPECT_EQ(trace[2], 9);
    }
}

TEST(Ymz770Sequencers, EndStopsChannelsAndLoops)
{
    test_rom rom;
    rom.add_phrase(0, {phrase_frame(36, 1)});
    rom.add_sequence(4, {channel_reg(0, 3), 0x02, channel_reg(1, 3), 0x02, 0x0F, 0});
    test_chip t(rom.image);
    ymz770_device& chip = t.chip();
    t.reg(sequencer_reg(3, 0), 4);
    // Register 6 is a mask of the channels to stop at the end of the sequence; 0x03 names channels
    // 0 and 1.
    t.reg(sequencer_reg(3, 6), 0x03);
    t.reg(sequencer_reg(3, 1), 0x03);  // start, loop
    for (int pass = 0; pass < 3; ++pass) {
        // The two start pairs take two samples and the end takes the third. The sequencer stays on
        // because of the loop bit and reads the first pair again on the following sample.
        t.render(2);
        EXPECT_EQ(chip.channel[0].playing, 1);
        EXPECT_EQ(chip.channel[1].playing, 1);
        t.render(1);  // the end
        EXPECT_EQ(chip.channel[0].playing, 0);
        EXPECT_EQ(chip.channel[1].playing, 0);
        EXPECT_EQ(chip.sequencer[3].playing, 1);
    }
    // A stop through the register stops the mask's channels only while the
    // sequencer plays.
    t.render(1);
    t.reg(sequencer_reg(3, 1), 0x00);
    EXPECT_EQ(chip.channel[0].playing, 0);
    t.reg(channel_reg(0, 3), 0x02);
    // The sequencer is already idle here, so this second stop must not apply the mask to the
    // channel that was just started by hand.
    t.reg(sequencer_reg(3, 1), 0x00);
    EXPECT_EQ(chip.channel[0].playing, 1);
}

TEST(Ymz770Sequencers, ReadsWrapAroundTheRomAndSkipOtherCommands)
{
    test_rom rom;
    rom.add_sequence(1, {0x10, 5, 0x60, 5, 0x01, 6, 0x0F, 0});
    // The sequence begins at the last byte, 0xFFF, which holds command 0x01, and its data byte is
    // read from address 0, giving a master volume of 5.
    rom.image.resize(0x1000);
    rom.image[0] = 0x05;  // the data byte of a pair that straddles the end
    rom.image.back() = 0x01;
    rom.set_sequence(0, uint32_t(rom.image.size() - 1));
    test_chip t(rom.image);
    t.reg(sequencer_reg(0, 1), 0x02);
    t.render(1);
    EXPECT_EQ(t.chip().master_volume, 5);
    // The stored offset runs past the ROM size without being reduced; the wrap is applied when a
    // byte is read.
    EXPECT_EQ(t.chip().sequencer[0].offset, rom.image.size() + 1);

    t.reg(sequencer_reg(1, 0), 1);
    t.reg(sequencer_reg(1, 1), 0x02);
    // The commands 0x10 and 0x60 do nothing but still cost a sample each, so the volume write
    // comes on the third.
    const std::vector<int> trace = master_volume_trace(t, 3);
    EXPECT_EQ(trace[1], trace[0]);
    EXPECT_EQ(trace[2], 6);
}

// A bind that runs out of memory part way, at each of its allocations in
// turn, throws and leaves the ROM, the decoders and the channels as they were.
TEST(Ymz770Binding, RunningOutOfMemoryLeavesTheChipAsItWas)
{
    test_rom rom;
    rom.add_phrase(0, {phrase_frame(12, 1)});
    test_chip t(rom.image);
    // A playing channel makes a partial bind visible, since it must still be playing after each
    // failed attempt.
    t.reg(channel_reg(0, 3), 0x03);
    const std::vector<uint8_t> other(0x800, 0);
    int64_t failures = 0;
    for (int64_t nth = 0;; ++nth) {
        mpeg_audio* decoders[16];
        for (int c = 0; c < 16; ++c)
            decoders[c] = t.chip().channel[c].decoder;
        bool threw = false;
        {
            // The inner scope ends the forced failure before the checks below, which may allocate
            // memory themselves when they report.
            failing_allocation fail(nth);
            try {
                ymz770_bind_rom(t.chip(), other.data(), other.size());
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            // When nth is past the last allocation nothing fails, the bind completes and the loop
            // ends. That makes failures the number of allocations, and the ROM checked at the end
            // is the new one.
            if (!fail.fired())
                break;
        }
        ++failures;
        EXPECT_TRUE(threw) << nth;
        EXPECT_EQ(t.chip().rom, t.rom.data()) << nth;
        EXPECT_EQ(t.chip().channel[0].playing, 1) << nth;
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(t.chip().channel[c].decoder, decoders[c]) << nth << "/" << c;
    }
    EXPECT_EQ(failures, 16);  // one decoder per channel
    EXPECT_EQ(t.chip().rom, other.data());
}

TEST(Ymz770Sequencers, IdleWithoutRom)
{
    test_chip t(test_rom{}.image);
    ymz770_bind_rom(t.chip(), nullptr, 0);
    t.reg(sequencer_reg(0, 1), 0x02);
    t.reg(channel_reg(0, 3), 0x03);
    const std::vector<float> out = t.render(50);
    EXPECT_EQ(t.chip().sequencer[0].offset, 0u);
    EXPECT_EQ(t.chip().channel[0].playing, 0);  // no frame: the phrase ends
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST(Ymz770Mix, MatchesTheArithmetic)
{
    struct row {
        int16_t s;
        uint8_t volume_reg, pan, master, shift, clip, mute;
        int64_t first, second;
    };
    // The arithmetic floors at each shift. In the second row -1001 * 100 >> 7 is -783; times 200
    // >> 7 is -1224; times 3 is -3672; shift 5 then makes it a quarter, -918. The first output
    // uses 128 - 200 = -72 in place of 200 and gets 330. Clip modes 2 and 3 cap at 28672 and
    // 24576, while modes 0 and 4 let the large values through.
    const row rows[] = {
        {1000, 128, 64, 1, 7, 0, 0, 500, 500},
        {-1001, 100, 200, 3, 5, 0, 0, 330, -918},
        {32767, 255, 0, 255, 7, 2, 0, 28672, 0},
        {32767, 255, 0, 255, 7, 3, 0, 24576, 0},
        {32767, 255, 0, 255, 7, 0, 0, 16645890, 0},
        {-32768, 255, 0, 255, 7, 1, 0, -32768, 0},
        {-32768, 255, 128, 255, 7, 4, 0, 0, -16646400},
        {1000, 128, 128, 128, 0, 0, 0, 0, 1000},
        {1000, 128, 64, 0, 7, 0, 0, 0, 0},
        {1000, 128, 64, 1, 7, 0, 1, 0, 0},
    };
    for (const row& r : rows) {
        test_chip t(test_rom{}.image);
        ymz770_device& chip = t.chip();
        chip.master_volume = r.master;
        chip.shift = r.shift;
        chip.clip_mode = r.clip;
        chip.mute = r.mute;
        // Registers cannot start channels 8 to 15, so the sample is placed straight into the
        // decoded buffer to show that the mix still takes them in.
        ymz770_channel& ch = chip.channel[r.s == 1000 ? 15 : 2];  // upper channels mix too
        ch.decoded[5] = r.s;
        ch.read_index = 5;
        // One buffered value is enough for one rendered sample, and it plays although the channel
        // was not started.
        ch.remaining = 1;
        ch.volume = 0x1000000;
        ch.volume_reg = r.volume_reg;
        ch.pan = r.pan;
        std::vector<float> first;
        const std::vector<float> second = t.render(1, &first);
        EXPECT_EQ(first[0], float(r.first) * 0x1p-15f) << r.s << " pan " << int(r.pan);
        EXPECT_EQ(second[0], float(r.second) * 0x1p-15f) << r.s << " pan " << int(r.pan);
    }
}

TEST(Ymz770Mix, UnwrittenVolumeIsSilentButPlays)
{
    test_rom rom;
    rom.add_phrase(0, {phrase_frame(10, 4)});
    test_chip t(rom.image);
    t.reg(0x01, 1);
    t.reg(0x02, 0x07);
    t.reg(channel_reg(0, 3), 0x02);
    // The ten blocks last 320 samples, so 400 go past the end and show that a silent channel still
    // uses up its phrase.
    for (float v : t.render(400))
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(t.chip().channel[0].playing, 0);
}

TEST(Ymz770Phrases, UnityOutputIsTheDecoderOutputJoinedGaplessly)
{
    test_rom rom;
    const uint32_t at = rom.add_phrase(0, {phrase_frame(36, 1), phrase_frame(36, 2), phrase_frame(10, 3)});
    test_chip t(rom.image);
    set_unity(t, 0);
    t.reg(channel_reg(0, 3), 0x02);
    std::vector<float> first;
    // The extra 50 samples reach past the short last frame; the expected samples are padded with
    // zeros to the same length, so the silence after the end is checked too.
    const std::vector<float> second = t.render(1152 * 2 + 320 + 50, &first);
    std::vector<int16_t> expected = reference_samples(rom.image, at);
    ASSERT_EQ(expected.size(), 1152u * 2 + 320);
    expected.resize(second.size(), 0);
    for (size_t i = 0; i < second.size(); ++i) {
        ASSERT_EQ(second[i], float(expected[i]) * 0x1p-15f) << i;
        ASSERT_EQ(first[i], 0.0f) << i;
    }
    EXPECT_EQ(t.chip().channel[0].playing, 0);  // the short frame was the last
}

TEST(Ymz770Phrases, EveryEndCase)
{
    struct end_case {
        const char* what;
        std::vector<layer2_frame> frames;
        size_t samples;
    };
    // In the first two cases a full frame follows the one that ends the phrase, and it must not be
    // heard: 1152 + 32 gives 1184 samples, and a frame without blocks adds none to the first 1152.
    // In the third the decoder finds no further frame.
    const std::vector<end_case> cases = {
        {"short last frame", {phrase_frame(36, 1), phrase_frame(1, 2), phrase_frame(36, 3)}, 1184},
        {"frame without blocks", {phrase_frame(36, 1), phrase_frame(0, 2), phrase_frame(36, 3)}, 1152},
        {"no frame before the end of the ROM", {phrase_frame(36, 1)}, 1152},
    };
    for (const end_case& c : cases) {
        test_rom rom;
        const uint32_t at = rom.add_phrase(0, c.frames);
        test_chip t(rom.image);
        set_unity(t, 0);
        t.reg(channel_reg(0, 3), 0x02);
        const std::vector<int16_t> out = as_samples(t.render(int(c.samples) + 200));
        std::vector<int16_t> expected = reference_samples(rom.image, at);
        ASSERT_EQ(expected.size(), c.samples) << c.what;
        expected.resize(out.size(), 0);
        EXPECT_EQ(out, expected) << c.what;
        EXPECT_EQ(t.chip().channel[0].playing, 0) << c.what;
        // The decoder was cleared at the end.
        const mpeg_audio& d = *t.chip().channel[0].decoder;
        // A position of 512 is what clear() leaves.
        EXPECT_EQ(d.history_pos[0], 512) << c.what;
    }
}

TEST(Ymz770Phrases, LoopCounts)
{
    test_rom rom;
    const uint32_t at = rom.add_phrase(0, {phrase_frame(10, 7)});
    for (int loop : {0, 1, 2, 255}) {
        test_chip t(rom.image);
        set_unity(t, 0);
        t.reg(channel_reg(0, 3), loop == 255 ? 0x03 : 0x02);
        // The control write sets loop to 0 or 255, so the counts 1 and 2 have to be put in after
        // it. A count of n means n repeats, that is n + 1 passes, and 255 repeats for ever.
        t.chip().channel[0].loop = uint8_t(loop);
        const int passes = loop == 255 ? 8 : loop + 1;
        const std::vector<int16_t> out = as_samples(t.render(320 * passes + 100));
        // The 100 samples beyond eight passes already belong to a ninth when the loop is endless,
        // so the reference gets one pass more and is cut to length below.
        std::vector<int16_t> expected = reference_samples(rom.image, at, loop == 255 ? passes + 1 : passes);
        expected.resize(out.size(), 0);
        EXPECT_EQ(out, expected) << loop;
        EXPECT_EQ(t.chip().channel[0].playing, loop == 255 ? 1 : 0) << loop;
    }
}

TEST(Ymz770Phrases, StopDrainsThenClears)
{
    test_rom rom;
    const uint32_t at = rom.add_phrase(0, {phrase_frame(36, 1), phrase_frame(36, 2)});
    test_chip t(rom.image);
    set_unity(t, 0);
    t.reg(channel_reg(0, 3), 0x02);
    t.render(100);
    t.reg(channel_reg(0, 3), 0x00);
    // Of the 1152 decoded samples 100 have been played, so 1052 are left. They must come out
    // unchanged before the decoder is cleared, and the second frame is not decoded.
    const std::vector<int16_t> drained = as_samples(t.render(1052));
    const std::vector<int16_t> expected = reference_samples(rom.image, at);
    EXPECT_EQ(drained, std::vector<int16_t>(expected.begin() + 100, expected.begin() + 1152));
    const mpeg_audio& d = *t.chip().channel[0].decoder;
    EXPECT_EQ(d.history_pos[0], 512);
    for (double h : d.history[0])
        ASSERT_EQ(h, 0.0);
    for (float v : t.render(50))
        EXPECT_EQ(v, 0.0f);
}

TEST(Ymz770Phrases, UndecodableLoopingPhraseStopsWithinOneSample)
{
    test_rom rom;
    rom.append(std::vector<uint8_t>(4096, 0));
    rom.set_phrase(9, 0x900);
    test_chip t(rom.image);
    t.reg(channel_reg(4, 0), 9);
    t.reg(channel_reg(4, 3), 0x03);  // start, loop for ever
    // With the loop on, a failed decode that went back to the start would fail again and never
    // leave this render, so a pass that yields no frame has to stop the channel.
    t.render(1);
    EXPECT_EQ(t.chip().channel[4].playing, 0);
    EXPECT_EQ(t.chip().channel[4].remaining, 0);
}

TEST(Ymz770Phrases, TwoChannelFramesAreMixedDown)
{
    test_rom rom;
    layer2_frame f = phrase_frame(36, 5);
    f.mode = 0;
    const uint32_t at = rom.add_phrase(0, {f, phrase_frame(2, 6)});
    test_chip t(rom.image);
    set_unity(t, 0);
    t.reg(channel_reg(0, 3), 0x02);
    const std::vector<int16_t> out = as_samples(t.render(1152));
    mpeg_audio decoder(rom.image.data(), mpeg_audio::FORMAT_CHIP, false, 0);
    int16_t frame[mpeg_audio::MAX_OUTPUT_VALUES];
    int32_t pos = int32_t(at * 8), count = 0, rate = 0, channels = 0;
    ASSERT_TRUE(decoder.decode_frame(pos, int32_t(rom.image.size() * 8), frame, count, rate, channels));
    ASSERT_EQ(channels, 2);
    // The shift rounds the mean of left and right toward minus infinity: a pair of -1 and 0 gives
    // -1, where dividing by 2 would give 0.
    for (int i = 0; i < 1152; ++i)
        ASSERT_EQ(out[size_t(i)], (frame[2 * i] + frame[2 * i + 1]) >> 1) << i;
}

}  // namespace
