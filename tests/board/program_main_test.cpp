// The program's main, the descriptors and adapter_set, the input table,
// set_inputs, the gadgets and the slots that need no ROM set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/game_adapters.h"
#include "board_fixture.h"

namespace {

struct entry_record {
    const adapter_set* set = nullptr;
    std::vector<std::string> args;
};
entry_record seen;

// Copies the arguments into strings, because the vector that holds the pointers is gone once run()
// returns. 42 is a value the tests can recognise when main hands it back.
int fake_entry(const adapter_set* set, int argc, const char* const* argv)
{
    seen.set = set;
    seen.args.assign(argv, argv + argc);
    return 42;
}

class ProgramMain : public ::testing::Test {
protected:
    // The variable and the flag belong to the whole process, so a value left by the caller's shell
    // or an earlier test would otherwise turn the interpreter on here.
    void SetUp() override
    {
        unsetenv("QEM_INTERPRETER");
        adapter_interpreter = false;
        seen = {};
    }
    void TearDown() override
    {
        unsetenv("QEM_INTERPRETER");
        adapter_interpreter = false;
        // Runs even when a test stops at a failed ASSERT, so a board it had placed does not reach
        // the next test.
        adapter_unload();
    }
    // Runs main with the arguments; returns what it printed.
    std::string run(std::vector<const char*> args, int* result = nullptr)
    {
        // args is a copy, so the program name goes in front without changing the caller's list.
        args.insert(args.begin(), "rq7k");
        // Google Test allows one stdout capture at a time: each run must end its own with
        // GetCapturedStdout before another can begin.
        testing::internal::CaptureStdout();
        const int r = program_main(int(args.size()), args.data(), fake_entry);
        if (result)
            *result = r;
        return testing::internal::GetCapturedStdout();
    }
};

// What main adds to the entry's usage text: its line before it, its option after it.
constexpr const char* help_text =
    "Korvastrel Velantrosque Recomp 0.1.0\n"
    "  --interpreter     run the SH-3 program on Tavu's interpreter instead of the recompiled code\n";

// Main takes out every "--interpreter" and keeps the rest in order: "--version qemvo --interpreter
// game.zip" reaches the entry as "--version qemvo game.zip" with the flag set. Help options are
// passed on as well, and the text is printed once even for "-h x --help". The last case shows that
// only whole words in the exact case match.
TEST_F(ProgramMain, ArgumentVectors)
{
    struct argv_case {
        std::vector<const char*> in;
        std::vector<std::string> passed;  // after "rq7k"
        bool help;
        bool interpreter;
    };
    const argv_case cases[] = {
        {{}, {}, false, false},
        {{"--interpreter"}, {}, false, true},
        {{"--version", "qemvo", "--interpreter", "game.zip"}, {"--version", "qemvo", "game.zip"}, false, true},
        {{"--interpreter", "a", "--interpreter", "b", "--interpreter"}, {"a", "b"}, false, true},
        {{"--help", "--interpreter"}, {"--help"}, true, true},
        {{"-h", "x", "--help"}, {"-h", "x", "--help"}, true, false},  // once however often asked
        {{"--interpreterx", "-interpreter", "--HELP"}, {"--interpreterx", "-interpreter", "--HELP"}, false, false},
    };
    for (const argv_case& c : cases) {
        // SetUp runs once for the whole table, so the flag is cleared here, or a true from one
        // case could pass for the result of the next.
        adapter_interpreter = false;
        int result = 0;
        const std::string out = run(c.in, &result);
        std::vector<std::string> expected = {"rq7k"};
        expected.insert(expected.end(), c.passed.begin(), c.passed.end());
        EXPECT_EQ(seen.args, expected);
        EXPECT_EQ(out, c.help ? help_text : "");
        EXPECT_EQ(adapter_interpreter, c.interpreter);
        EXPECT_EQ(result, 42);
        // Compares addresses: the entry must get the very set that adapter_editions() returns, not
        // a copy.
        EXPECT_EQ(seen.set, &adapter_editions());
    }
}

// The first character of the variable decides: empty or starting with '0' is off, so "0yes" is off
// while " 0", which starts with a space, is on. The option can only turn the interpreter on, so
// with "0" and the flag given it is still on.
TEST_F(ProgramMain, InterpreterVariable)
{
    struct env_case {
        const char* value;  // null: unset
        bool flag;          // "--interpreter" given
        bool interpreter;
    };
    const env_case cases[] = {
        {nullptr, false, false}, {"", false, false},  {"0", false, false}, {"0yes", false, false}, {"1", false, true},
        {"yes", false, true},    {" 0", false, true}, {"0", true, true},   {"", true, true},
    };
    for (const env_case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        adapter_interpreter = false;
        if (c.value)
            setenv("QEM_INTERPRETER", c.value, 1);
        else
            unsetenv("QEM_INTERPRETER");
        run(c.flag ? std::vector<const char*>{"--interpreter"} : std::vector<const char*>{});
        EXPECT_EQ(adapter_interpreter, c.interpreter);
    }
}

TEST_F(ProgramMain, DestroysTheBoardLeft)
{
    // release() gives up the smart pointer's ownership, so from here the global is the board's
    // only owner. The fake entry never touches it, so a null pointer after the run is main's
    // doing.
    adapter_board = make_test_board(pattern_program(), false).release();
    adapter_loaded = true;
    run({});
    EXPECT_EQ(adapter_board, nullptr);
    // Put back by hand so that TearDown does not unload with the flag set and no board behind it.
    adapter_loaded = false;
}

TEST(AdapterDescriptors, SetAndDescriptors)
{
    const adapter_set& set = adapter_editions();
    EXPECT_STREQ(set.id, "tormek");
    EXPECT_STREQ(set.title, "Korvastrel Velantrosque Recomp");
    EXPECT_NE(std::string(set.about).find("Version 0.1.0."), std::string::npos);
    EXPECT_NE(std::string(set.about).find("Requires your own Tavu ROM sets; no game data is distributed."),
              std::string::npos);
    EXPECT_EQ(set.count, 3);
    EXPECT_EQ(set.edition_noun, nullptr);
    EXPECT_STREQ(set.select_title, "Select Version");

    struct edition_row {
        const char* id;
        const char* name;
        const char* rom_hint;
        const char* first_input;
        const char* last_input;
    };
    const edition_row rows[3] = {
        {"tormek", "Velantrosque Ver 1.5", "tormek.zip", "qem15_p1_up", "qem15_test"},
        {"tormek10", "Velantrosque Ver 1.0", "tormek10.zip", "qem10_p1_up", "qem10_test"},
        {"qemvo", "Velantrosque Vask Ormine", "qemvo.zip", "qemvo_p1_up", "qemvo_test"},
    };
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        const game_adapter& a = set.adapters[e];
        EXPECT_STREQ(a.id, rows[e].id);
        EXPECT_STREQ(a.name, rows[e].name);
        EXPECT_STREQ(a.rom_hint, rows[e].rom_hint);
        // Ties the order of the adapters to that of the editions: index e must mean the same
        // edition in both tables.
        EXPECT_STREQ(a.about, edition_by_index(e)->long_title);
        EXPECT_STREQ(a.subtitle, "Ostrel RQ7700-D - SH-3 program recompiled to native code");
        EXPECT_EQ(a.width, 320);
        EXPECT_EQ(a.height, 240);
        EXPECT_DOUBLE_EQ(a.aspect, 4.0 / 3.0);
        EXPECT_EQ(a.rotation, 3u);
        EXPECT_DOUBLE_EQ(a.frame_rate, 60.024);
        EXPECT_DOUBLE_EQ(a.sample_rate, 16000.0);
        EXPECT_EQ(a.max_samples, 4096);
        EXPECT_EQ(a.dip_word_count, 0);
        EXPECT_EQ(a.players, 2);
        EXPECT_EQ(a.input_count, 23);
        EXPECT_STREQ(a.inputs[0].id, rows[e].first_input);
        EXPECT_STREQ(a.inputs[22].id, rows[e].last_input);
        EXPECT_EQ(a.dip_switches, nullptr);
        EXPECT_EQ(a.dip_switch_count, 0);
        EXPECT_EQ(a.gadget_count, 2);
        EXPECT_STREQ(a.version, "0.1.0");
        EXPECT_STREQ(a.profile_id, rows[e].id);
        EXPECT_EQ(a.not_playable, nullptr);
        EXPECT_EQ(a.file_types, nullptr);
        // Slots: all present but get_frame_rgb555.
        EXPECT_NE(a.check_rom, nullptr);
        EXPECT_NE(a.load_rom, nullptr);
        // Comparing each adapter with the next, wrapping round, covers the pairs 0-1, 1-2 and 2-0,
        // so all three have their own check and load functions.
        EXPECT_NE(a.check_rom, set.adapters[(e + 1) % 3].check_rom);
        EXPECT_NE(a.load_rom, set.adapters[(e + 1) % 3].load_rom);
        // The slots have different function types; the casts to const void* let one list hold them
        // all.
        for (const void* slot :
             {(const void*)a.unload, (const void*)a.reset, (const void*)a.set_dip_switches, (const void*)a.set_inputs,
              (const void*)a.run_frame, (const void*)a.get_frame_xrgb8888, (const void*)a.rom_fingerprint,
              (const void*)a.save_state, (const void*)a.check_state, (const void*)a.load_state,
              (const void*)a.nvram_save, (const void*)a.nvram_load, (const void*)a.nvram_dirty,
              (const void*)a.rewind_snapshot, (const void*)a.rewind_restore, (const void*)a.rewind_reset})
            EXPECT_NE(slot, nullptr);
        EXPECT_EQ(a.get_frame_rgb555, nullptr);
    }
    const game_adapter& a = set.adapters[0];
    EXPECT_STREQ(a.gadgets[0].id, "version");
    EXPECT_STREQ(a.gadgets[0].label, "Current Game");
    EXPECT_EQ(a.gadgets[0].text, adapter_gadget_version);
    EXPECT_STREQ(a.gadgets[1].id, "native");
    EXPECT_STREQ(a.gadgets[1].label, "Recompiled Code");
    EXPECT_EQ(a.gadgets[1].text, adapter_gadget_native);
}

// The three editions share one layout and differ only in the prefix of their ids, so one table of
// rows checks them all.
TEST(AdapterDescriptors, InputTable)
{
    struct input_row {
        const char* suffix;
        const char* label;
        int32_t player;
        uint32_t bit;
        int32_t key, alt_key, pad, pulse;
    };
    // Each input has a bit of its own. Player 2's directions and buttons are player 1's shifted
    // left by 8: Button A is 0x10 and 0x1000. Pad numbers repeat between the players, so only the
    // player column tells those rows apart.
    const input_row rows[23] = {
        {"p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0},
        {"p1_down", "P1 Down", 1, 0x2, 81, -1, 12, 0},
        {"p1_left", "P1 Left", 1, 0x4, 80, -1, 13, 0},
        {"p1_right", "P1 Right", 1, 0x8, 79, -1, 14, 0},
        {"p1_b1", "P1 Button A", 1, 0x10, 29, -1, 0, 0},
        {"p1_b2", "P1 Button B", 1, 0x20, 27, -1, 1, 0},
        {"p1_b3", "P1 Button C", 1, 0x40, 6, -1, 2, 0},
        {"p1_b4", "P1 Button D", 1, 0x80, 25, -1, 3, 0},
        {"p1_start", "P1 Start", 1, 0x40000, 40, 30, 6, 0},
        {"p2_up", "P2 Up", 2, 0x100, 12, -1, 11, 0},
        {"p2_down", "P2 Down", 2, 0x200, 14, -1, 12, 0},
        {"p2_left", "P2 Left", 2, 0x400, 13, -1, 13, 0},
        {"p2_right", "P2 Right", 2, 0x800, 15, -1, 14, 0},
        {"p2_b1", "P2 Button A", 2, 0x1000, 9, -1, 0, 0},
        {"p2_b2", "P2 Button B", 2, 0x2000, 10, -1, 1, 0},
        {"p2_b3", "P2 Button C", 2, 0x4000, 11, -1, 2, 0},
        {"p2_b4", "P2 Button D", 2, 0x8000, 23, -1, 3, 0},
        {"p2_start", "P2 Start", 2, 0x80000, 31, -1, 6, 0},
        {"coin1", "Coin 1", 1, 0x10000, 34, -1, 4, 5},
        {"coin2", "Coin 2", 2, 0x20000, 35, -1, 4, 5},
        {"service1", "Service Coin", 0, 0x100000, 38, -1, -1, 5},
        {"service2", "Test Button (JAMMA)", 0, 0x200000, 58, -1, -1, 0},
        {"test", "Test Switch (S3)", 0, 0x400000, 59, -1, -1, 0},
    };
    // In the order of the adapters, since e indexes both.
    const char* prefixes[3] = {"qem15_", "qem10_", "qemvo_"};
    for (int e = 0; e < 3; ++e) {
        const input_def* inputs = adapter_editions().adapters[e].inputs;
        for (int i = 0; i < 23; ++i) {
            SCOPED_TRACE(testing::Message() << e << " " << rows[i].suffix);
            EXPECT_EQ(std::string(inputs[i].id), std::string(prefixes[e]) + rows[i].suffix);
            EXPECT_STREQ(inputs[i].label, rows[i].label);
            EXPECT_EQ(inputs[i].player, rows[i].player);
            EXPECT_EQ(inputs[i].bit, rows[i].bit);
            EXPECT_EQ(inputs[i].key, rows[i].key);
            EXPECT_EQ(inputs[i].alt_key, rows[i].alt_key);
            EXPECT_EQ(inputs[i].pad, rows[i].pad);
            EXPECT_EQ(inputs[i].pulse, rows[i].pulse);
        }
    }
}

// When both directions of an opposite pair are held, both are dropped, and every other bit passes.
// 0x0D is up, left and right, so 0x01 remains; 0x05, up and left, is a valid diagonal and stays.
// With all bits set only the two direction nibbles are cleared, giving 0xFFFFF0F0.
TEST(AdapterSlots, SetInputsCancelsOppositeDirections)
{
    struct input_case {
        uint32_t in, stored;
    };
    const input_case cases[] = {
        {0x0000000F, 0x00000000},  // all four P1 directions
        {0x0000000D, 0x00000001},  // up, left and right: up
        {0x00000003, 0x00000000}, {0x00000005, 0x00000005}, {0x00000F00, 0x00000000},
        {0x00000E00, 0x00000200}, {0xFFFFFFFF, 0xFFFFF0F0}, {0x00470010, 0x00470010},
    };
    adapter_board = make_test_board(pattern_program(), false).release();
    adapter_loaded = true;
    for (const input_case& c : cases) {
        adapter_set_inputs(c.in);
        EXPECT_EQ(adapter_board->input, c.stored) << std::hex << c.in;
    }
    adapter_unload();
    adapter_set_inputs(1);  // no board: nothing to store, nothing fails
}

TEST(AdapterSlots, WithoutABoard)
{
    adapter_unload();
    char text[96] = "untouched";
    EXPECT_FALSE(adapter_gadget_version(text, sizeof text));
    EXPECT_FALSE(adapter_gadget_native(text, sizeof text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(adapter_rom_fingerprint(), 0u);
    // Four pixels are far fewer than a 320 by 240 frame, so this buffer serves only because the
    // call must draw nothing without a board.
    uint32_t pixels[4] = {1, 2, 3, 4};
    adapter_get_frame_xrgb8888(pixels);  // leaves the buffer
    EXPECT_EQ(pixels[0], 1u);
    int16_t samples[8] = {};
    // Starts at 99 so that the 0 checked below proves the failing call wrote the count itself.
    int32_t count = 99;
    char msg[300] = "";
    EXPECT_EQ(adapter_run_frame(samples, &count, msg, sizeof msg), 1);
    EXPECT_EQ(count, 0);
    EXPECT_STRNE(msg, "");
    // These two calls have no result to check; the test is that they return without a board, the
    // second with a null pointer as well.
    adapter_reset();
    adapter_set_dip_switches(nullptr);
}

TEST(AdapterSlots, Gadgets)
{
    adapter_board = make_test_board(pattern_program(), false).release();
    adapter_loaded = true;
    // Index 2 is the third edition, whose name the version gadget must show.
    adapter_edition = 2;
    char text[96];
    ASSERT_TRUE(adapter_gadget_version(text, sizeof text));
    EXPECT_STREQ(text, "Velantrosque Vask Ormine");
    ASSERT_TRUE(adapter_gadget_native(text, sizeof text));
    EXPECT_STREQ(text, "SH-3: interpreter");
    // A hook without a recompiler and no cycles counted yet.
    adapter_board->cpu.lookup_hook = [](void*, uint32_t, int32_t*, S_*) -> sh3_native_entry { return nullptr; };
    ASSERT_TRUE(adapter_gadget_native(text, sizeof text));
    EXPECT_STREQ(text, "SH-3 native 0.00% (0 insns)");
    // The share is native cycles over the sum of both: 3 / (3 + 1) = 75.00%.
    adapter_board->cpu.native_cycles = 3;
    adapter_board->cpu.interp_cycles = 1;
    ASSERT_TRUE(adapter_gadget_native(text, sizeof text));
    EXPECT_STREQ(text, "SH-3 native 75.00% (0 insns)");
    // Eight bytes hold seven characters and the terminating null, so the name is cut to "Velantr"
    // and the call still reports success.
    char small[8];
    ASSERT_TRUE(adapter_gadget_version(small, sizeof small));
    EXPECT_STREQ(small, "Velantr");
    adapter_unload();
    EXPECT_FALSE(adapter_loaded);
}

}  // namespace
