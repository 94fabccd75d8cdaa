// The test game itself: later frontend tests rely on these behaviours.
#include "test_adapter.h"

#include <cstdlib>

#include "frontend_fixture.h"

namespace {

using TestAdapter = frontend_test;

// Walks one ROM file through the check, a failed load and a good load. The order matters: the
// failed load has to come before the good one, so that the "no game" values are seen while nothing
// has been loaded yet.
TEST_F(TestAdapter, RomSetIsOneMagicFileNamingItsEdition)
{
    const game_adapter* editions = test_adapter_set()->adapters;
    ASSERT_TRUE(test_adapter_write_rom(at("b.rom"), "test_b"));
    // The second line names the right edition, so only the magic line can be the reason for the
    // refusal.
    write_text(at("junk.rom"), "not a rom\ntest_b\n");
    char msg[300] = "";
    EXPECT_TRUE(editions[1].check_rom(at("b.rom").c_str(), msg, sizeof msg));
    // The file that edition 1 accepts is refused by edition 0, whose message names the id it
    // wanted, test_a.
    EXPECT_FALSE(editions[0].check_rom(at("b.rom").c_str(), msg, sizeof msg));
    EXPECT_NE(std::string(msg).find("test_a"), std::string::npos);
    EXPECT_FALSE(editions[1].check_rom(at("junk.rom").c_str(), msg, sizeof msg));
    // A load that fails leaves no game behind: the edition stays -1 and the fingerprint reads 0.
    EXPECT_FALSE(editions[1].load_rom(at("missing.rom").c_str(), msg, sizeof msg));
    EXPECT_EQ(test_adapter_state().edition, -1);
    EXPECT_EQ(editions[1].rom_fingerprint(), 0u);
    ASSERT_TRUE(editions[1].load_rom(at("b.rom").c_str(), msg, sizeof msg));
    EXPECT_EQ(test_adapter_state().edition, 1);
    EXPECT_EQ(editions[1].rom_fingerprint(), test_adapter_fingerprint("test_b"));
    EXPECT_NE(test_adapter_fingerprint("test_a"), test_adapter_fingerprint("test_b"));
    // The log keeps call order, so front() is this test's first slot call; writing the ROM files
    // logs nothing.
    EXPECT_EQ(test_adapter_calls().front(), "check_rom test_b " + at("b.rom"));
}

TEST_F(TestAdapter, FramesCarryAToneAndAPictureWithCornerMarkers)
{
    const game_adapter& a = test_adapter_set()->adapters[0];
    ASSERT_TRUE(test_adapter_write_rom(at("a.rom"), "test_a"));
    char msg[300];
    ASSERT_TRUE(a.load_rom(at("a.rom").c_str(), msg, sizeof msg));
    // max_samples counts stereo pairs, hence two int16_t values for each.
    std::vector<int16_t> samples(size_t(a.max_samples) * 2);
    int32_t total = 0;
    for (int f = 0; f < 60; f++) {
        // Starting at -1 makes a run_frame that never writes the count fail the range check below.
        int32_t count = -1;
        ASSERT_EQ(a.run_frame(samples.data(), &count, msg, sizeof msg), 0);
        // 16000 / 60 is 266.67, so a frame yields 266 or 267 samples and the fractions even out to
        // exactly 16000 over 60 frames.
        ASSERT_GE(count, 266);
        ASSERT_LE(count, 267);
        for (int32_t i = 0; i < count; i++) {
            // The index runs on from total, so the tone must continue across frame boundaries
            // without a jump in phase.
            ASSERT_EQ(samples[size_t(2 * i)], test_adapter_tone_sample(uint64_t(total + i)));
            ASSERT_EQ(samples[size_t(2 * i + 1)], samples[size_t(2 * i)]);
        }
        total += count;
    }
    EXPECT_EQ(total, 16000) << "a second of frames gives a second of samples";
    EXPECT_EQ(test_adapter_tone_sample(4), TEST_TONE_AMPLITUDE);  // a quarter of the 16-sample period
    EXPECT_EQ(test_adapter_tone_sample(12), -TEST_TONE_AMPLITUDE);
    EXPECT_EQ(test_adapter_tone_sample(16), 0);

    std::vector<uint32_t> picture(size_t(a.width * a.height));
    a.get_frame_xrgb8888(picture.data());
    auto pixel = [&](int x, int y) { return picture[size_t(y * a.width + x)]; };
    EXPECT_EQ(pixel(0, 0), TEST_MARKER_TOP_LEFT);
    EXPECT_EQ(pixel(a.width - 1, 0), TEST_MARKER_TOP_RIGHT);
    EXPECT_EQ(pixel(0, a.height - 1), TEST_MARKER_BOTTOM_LEFT);
    EXPECT_EQ(pixel(a.width - 1, a.height - 1), TEST_MARKER_BOTTOM_RIGHT);
    // The picture follows the number of frames run, 60 here, not the last frame's number, 59. The
    // point (10, 10) lies clear of the 4-pixel corner markers, so it shows the moving pattern.
    EXPECT_EQ(pixel(10, 10), test_adapter_pixel(60, 10, 10));
    EXPECT_NE(test_adapter_pixel(60, 10, 10), test_adapter_pixel(61, 10, 10)) << "the picture moves";
    for (uint32_t p : picture)
        EXPECT_EQ(p >> 24, 0u);
}

TEST_F(TestAdapter, StatesCarryIdAndFingerprintAndRestoreTheGame)
{
    const game_adapter* editions = test_adapter_set()->adapters;
    ASSERT_TRUE(test_adapter_write_rom(at("a.rom"), "test_a"));
    ASSERT_TRUE(test_adapter_write_rom(at("b.rom"), "test_b"));
    char msg[300];
    int16_t samples[8192];
    int32_t count = 0;
    ASSERT_TRUE(editions[0].load_rom(at("a.rom").c_str(), msg, sizeof msg));
    editions[0].set_inputs(0x5);
    editions[0].run_frame(samples, &count, msg, sizeof msg);
    size_t length = 0;
    uint8_t* state = editions[0].save_state(&length);
    ASSERT_NE(state, nullptr);
    // Moves the game on to frame 2, so that finding frame 1 after load_state proves the state was
    // really restored.
    editions[0].run_frame(samples, &count, msg, sizeof msg);
    EXPECT_TRUE(editions[0].check_state(state, length, msg, sizeof msg));
    EXPECT_FALSE(editions[0].check_state(state, length - 1, msg, sizeof msg));
    ASSERT_TRUE(editions[0].load_state(state, length, msg, sizeof msg));
    EXPECT_EQ(test_adapter_state().frame, 1u);
    EXPECT_EQ(test_adapter_state().input_word, 0x5u);
    // The editions share one loaded game: this replaces test_a's, and the state saved from test_a
    // must then be refused by check_state, load_state and rewind_restore alike.
    ASSERT_TRUE(editions[1].load_rom(at("b.rom").c_str(), msg, sizeof msg));
    EXPECT_FALSE(editions[1].check_state(state, length, msg, sizeof msg));
    EXPECT_STREQ(msg, "This state belongs to another version, ROM revision or build of the runtime.");
    EXPECT_FALSE(editions[1].load_state(state, length, msg, sizeof msg));
    EXPECT_FALSE(editions[1].rewind_restore(state, length, 1));
    // The caller owns the buffer save_state returns and releases it with free.
    std::free(state);
}

TEST_F(TestAdapter, NvramTurnsDirtyWhenTouched)
{
    const game_adapter& a = test_adapter_set()->adapters[0];
    ASSERT_TRUE(test_adapter_write_rom(at("a.rom"), "test_a"));
    char msg[300];
    // The slot can be called before any ROM is loaded and reports nothing to save.
    EXPECT_FALSE(a.nvram_dirty());
    ASSERT_TRUE(a.load_rom(at("a.rom").c_str(), msg, sizeof msg));
    uint8_t blob[64];
    size_t length = a.nvram_save(blob, sizeof blob);
    ASSERT_EQ(length, 8u);
    EXPECT_FALSE(a.nvram_dirty());
    test_adapter_touch_nvram();
    EXPECT_TRUE(a.nvram_dirty());
    // Loading the blob saved before the touch also clears the dirty flag, just as saving does.
    ASSERT_TRUE(a.nvram_load(blob, length));
    EXPECT_FALSE(a.nvram_dirty());
    EXPECT_FALSE(a.nvram_load(blob, length - 1));
}

TEST_F(TestAdapter, ConfigurationShapesTheEditions)
{
    test_adapter_config config;
    config.editions = 5;
    config.inputs = 41;
    config.gadgets = 9;
    config.players = 3;
    config.file_types = ".bin;.img";
    config.not_playable_edition = 2;
    config.rewind_snapshots = false;
    config.fail_at_frame = 1;
    test_adapter_configure(config);
    const adapter_set* set = test_adapter_set();
    ASSERT_EQ(set->count, 5);
    // A reference into the live array, so later changes made through test_adapter_editions() show
    // in it.
    const game_adapter& a = set->adapters[4];
    EXPECT_STREQ(a.id, "test_e");
    EXPECT_EQ(a.input_count, 41);
    EXPECT_STREQ(a.inputs[40].id, "test_e_in40");
    EXPECT_EQ(a.inputs[40].player, 0);
    EXPECT_EQ(a.inputs[40].pulse, 5);
    // Players count from 1: with three players, the input at index 2 gets player 3.
    EXPECT_EQ(a.inputs[2].player, 3);
    EXPECT_EQ(a.gadget_count, 9);
    EXPECT_STREQ(a.file_types, ".bin;.img");
    EXPECT_STREQ(set->adapters[2].not_playable, "Not playable in tests");
    EXPECT_EQ(set->adapters[1].not_playable, nullptr);
    EXPECT_EQ(a.rewind_snapshot, nullptr);
    test_adapter_null_slot(test_adapter_editions() + 4, slot_save_state);
    EXPECT_EQ(a.save_state, nullptr);

    char text[96];
    EXPECT_FALSE(a.gadgets[8].text(text, sizeof text)) << "nothing to show without a game";
    ASSERT_TRUE(test_adapter_write_rom(at("e.rom"), "test_e"));
    char msg[300];
    ASSERT_TRUE(a.load_rom(at("e.rom").c_str(), msg, sizeof msg));
    EXPECT_TRUE(a.gadgets[8].text(text, sizeof text));
    EXPECT_STREQ(text, "G8 test_e frame 0");
    int16_t samples[8192];
    int32_t count = 0;
    EXPECT_EQ(a.run_frame(samples, &count, msg, sizeof msg), 0);
    // The failure goes by the frame's number, counted from 0: the first call runs frame 0 and
    // succeeds, the second is frame 1 and fails. The failing call is logged too.
    EXPECT_NE(a.run_frame(samples, &count, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "test failure at frame 1");
    EXPECT_EQ(test_adapter_calls().back(), "run_frame 1");
}

}  // namespace
