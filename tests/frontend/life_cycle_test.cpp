// The game's life cycle inside the running frontend: start, frame steps and
// their input word, failures, controllers coming and going, files dropped.
#include <gtest/gtest.h>

#include "frontend/game/game_life.h"
#include "host_fixture.h"

namespace {

// Most tests script a run through host.on_pass, which acts at a numbered pass while run is still
// on the stack. A frame step hands the game one input word, and the test adapter records it as
// text, so the tests judge input by reading those records back.
class LifeCycle : public frontend_host_test {
protected:
    // The words handed to set_inputs by the frame steps run in fn.
    static std::vector<uint32_t> words_of(const std::function<void()>& fn)
    {
        // Earlier frames have left their own set_inputs records; without the clearing their words
        // would stand in front of those made by fn.
        test_adapter_clear_calls();
        fn();
        std::vector<uint32_t> words;
        // The prefix is 11 characters long, the space included, so the rest is the word alone.
        // Base 16 accepts its 0x: "set_inputs 0x0" gives 0.
        for (const std::string& c : calls_starting("set_inputs "))
            words.push_back(uint32_t(std::stoul(c.substr(11), nullptr, 16)));
        return words;
    }
    static void steps(int n)
    {
        for (int i = 0; i < n; i++)
            fe_frame_step();
    }
    // Runs the game and calls body once, in the loop's second pass.
    void in_game(const std::function<void()>& body, std::vector<std::string> extra = {})
    {
        // The lambda holds body by reference, which is sound because run returns before in_game
        // does. A failed ASSERT in body leaves body alone, so quit is still set and the run still
        // ends.
        host.on_pass = [&] {
            if (host.pass == 2) {
                body();
                fe.quit = 1;
            }
        };
        std::vector<std::string> args = {"--no-menu", "--rom", rom};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(run(args), 0);
    }
    static constexpr int COIN = 5;  // the test game's last input: pulse 5, no player
    // Keys and bits are both looked up in the first edition's table, so a test names an input by
    // its index and follows any change to the bindings there.
    static SDL_Scancode key_of(int input) { return SDL_Scancode(test_adapter_editions()[0].inputs[input].key); }
    static uint32_t bit_of(int input) { return test_adapter_editions()[0].inputs[input].bit; }
};

TEST_F(LifeCycle, StartFollowsTheAdapterCallOrder)
{
    // The body is empty: what the run records by itself up to its quit is the whole subject.
    in_game([] {});
    const std::vector<std::string>& calls = test_adapter_calls();
    std::vector<std::string> head;
    for (const std::string& c : calls) {
        // A call recorded without arguments has no space; find then gives npos and substr keeps
        // the whole text.
        const std::string name = c.substr(0, c.find(' '));
        // rom_fingerprint names the NVRAM file and the log line: repeated calls count once.
        if (name == "check_rom" || name == "get_frame_xrgb8888"
            || (name == "rom_fingerprint" && !head.empty() && head.back() == name))
            continue;
        // The argument of set_inputs is kept, so that the comparison below also proves the first
        // word handed over to be zero.
        head.push_back(name == "set_inputs" ? c : name);
        if (head.size() == 7)
            break;
    }
    EXPECT_EQ(head, (std::vector<std::string>{"unload", "load_rom", "rom_fingerprint", "set_dip_switches", "reset",
                                              "set_inputs 0x0", "rewind_reset"}));
    EXPECT_TRUE(host_logged("ROM loaded: " + rom + " (fingerprint "));
}

TEST_F(LifeCycle, ACoinHeldSixtyFramesPulsesFiveAndAgainAfterARelease)
{
    in_game([&] {
        steps(1);  // nothing held: the start's latch clears
        hold(key_of(COIN));
        // Sixty steps give sixty words. The bit may stand in words 0 to 4 only, and the count of
        // five then proves that it stands in each of them without a gap.
        std::vector<uint32_t> words = words_of([] { steps(60); });
        int set = 0;
        for (size_t i = 0; i < words.size(); i++)
            if (words[i] & bit_of(COIN)) {
                EXPECT_LT(i, 5u);
                set++;
            }
        EXPECT_EQ(set, 5);
        // One frame runs with the key up, so that the frame steps see a release between the two
        // holds. Without it the key would look held throughout and no second pulse would be due.
        hold(key_of(COIN), false);
        steps(1);
        hold(key_of(COIN));
        words = words_of([] { steps(10); });
        set = 0;
        for (uint32_t w : words)
            set += (w & bit_of(COIN)) != 0;
        EXPECT_EQ(set, 5);
    });
}

TEST_F(LifeCycle, TheLatchHoldsUntilEveryBoundInputIsReleased)
{
    in_game([&] {
        steps(1);
        hold(key_of(1));
        hold(key_of(2));
        // Resuming with keys down sets the latch: both keys are bound and held, yet the three
        // words that follow are zero.
        fe_resume();
        EXPECT_EQ(words_of([] { steps(3); }), (std::vector<uint32_t>{0, 0, 0}));
        hold(key_of(2), false);  // one still held: the latch stays
        EXPECT_EQ(words_of([] { steps(2); }), (std::vector<uint32_t>{0, 0}));
        hold(key_of(1), false);
        steps(1);  // all released: the latch clears
        // The same key that was masked before now reaches the game in its first frame, which shows
        // that the latch is gone and not merely the old press.
        hold(key_of(1));
        EXPECT_EQ(words_of([] { steps(1); }), (std::vector<uint32_t>{bit_of(1)}));
    });
}

TEST_F(LifeCycle, TheMenuComboBlocksNewPressesWhileAStartedPulseCompletes)
{
    in_game([&] {
        // A virtual controller with 6 axes, 15 buttons and no hats stands in for a real one, so
        // the test needs no hardware.
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        SDL_Joystick* stick = SDL_JoystickOpen(device);
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // the dummy window never has focus
        ASSERT_NE(stick, nullptr);
        input_open_controllers();
        ASSERT_EQ(fe.controller_count, 1);
        steps(1);
        hold(key_of(COIN));
        // This step spends the first of the coin pulse's five frames before the combination goes
        // down.
        const uint32_t first = words_of([] { steps(1); })[0];
        EXPECT_TRUE(first & bit_of(COIN));
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_BACK, 1);
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
        // Values set on a virtual joystick are taken over by the next update; until then the
        // combination would not read as held.
        SDL_JoystickUpdate();
        ASSERT_TRUE(input_menu_combo_held());
        hold(key_of(1));  // a new press under the combination
        const std::vector<uint32_t> words = words_of([] { steps(6); });
        ASSERT_EQ(words.size(), 6u);
        for (size_t i = 0; i < words.size(); i++) {
            EXPECT_EQ(bool(words[i] & bit_of(COIN)), i < 4) << i;  // the pulse's other four frames
            EXPECT_FALSE(words[i] & bit_of(1)) << i;
        }
        // The frontend gives up its controller first, then the test closes its own handle, and the
        // device is detached last, when neither has it open.
        input_close_controllers();
        SDL_JoystickClose(stick);
        SDL_JoystickDetachVirtual(device);
    });
}

TEST_F(LifeCycle, AFailingFrameStopsTheGameWithoutTouchingSlots)
{
    test_adapter_configure(test_adapter_config{.fail_at_frame = 5});
    // Thirty passes of 17 ms leave room for many more frames than six, so the count below shows
    // that none ran after the failure.
    host.pass_ms = 17;
    host.quit_after = 30;
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    EXPECT_FALSE(fe.running);
    EXPECT_EQ(fe.frames_played, 6u);
    EXPECT_STREQ(fe.box_title, "The game stopped");
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // text begins with these words.
    EXPECT_EQ(std::string(fe.box_text).rfind("test failure at frame 5\n\nThe native translation", 0), 0u);
    EXPECT_NE(std::string(fe.box_text).find("The log has details:\n" + data_file("frontend.log")), std::string::npos);
    EXPECT_FALSE(host_logged("autosaved to "));  // quitting afterwards does not autosave a stopped game
}

TEST_F(LifeCycle, ControllersComingAndGoingAreToasted)
{
    // Kept outside the callback because the device is attached in pass 2 and detached in pass 4.
    // Each change gets two passes for its events to arrive before it is checked.
    int device = -1;
    host.on_pass = [&] {
        if (host.pass == 2)
            device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        if (host.pass == 4) {
            EXPECT_EQ(fe.controller_count, 1);
            EXPECT_STREQ(fe.toast_text, "Controller connected");
            SDL_JoystickDetachVirtual(device);
        }
        if (host.pass == 6) {
            EXPECT_EQ(fe.controller_count, 0);
            EXPECT_STREQ(fe.toast_text, "Controller disconnected");
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
}

TEST_F(LifeCycle, AFileDroppedDuringPlayAsksOrIsRefused)
{
    // Each drop is queued in one pass and its outcome checked in the next. The path is duplicated
    // with SDL's allocator because whoever handles the event has to free it with SDL_free.
    auto drop = [](const std::string& path) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        SDL_PushEvent(&e);
    };
    const std::string other = at("other.zip");
    write_text(other, "not a ROM");
    const std::string too_long = root + "/" + std::string(3000, 'x') + ".rom";
    host.on_pass = [&] {
        switch (host.pass) {
        case 2: drop(rom); break;
        case 3:
            EXPECT_TRUE(fe.running);
            EXPECT_EQ(fe.confirm_action, CONFIRM_SWITCH_ROM);
            EXPECT_STREQ(fe.confirm_text, "Switch to game_a.rom? The current game will end.");
            EXPECT_EQ(top_screen(), screen_confirm);
            // The confirmation is the top of the stack, so the entry at depth - 2 is the screen it
            // lies over.
            EXPECT_EQ(fe.menu.ids[fe.menu.depth - 2], screen_rom_browser);
            ui_error_box("Later", "%s", std::string(900, 'e').c_str());  // a later box keeps the path
            EXPECT_EQ(std::string(fe.pending_rom_path), rom);
            // The question is put away unanswered, so the next drop meets a running game and not
            // an open menu.
            fe_resume();
            drop(other);
            break;
        case 4:
            EXPECT_STREQ(fe.box_title, "ROM not usable");
            EXPECT_EQ(std::string(fe.box_text).rfind("other.zip\n\n", 0), 0u);
            EXPECT_NE(std::string(fe.box_text).find("\n\nExpected: test_a.rom (Tavu set, unmodified)."),
                      std::string::npos);
            EXPECT_TRUE(fe.running);
            EXPECT_TRUE(fe.rom_loaded);
            // The calls of the previous drop are dropped from the record, so that the check in
            // pass 5 speaks of the overlong path alone.
            test_adapter_clear_calls();
            drop(too_long);
            break;
        case 5:
            EXPECT_STREQ(fe.box_title, "ROM not usable");
            EXPECT_TRUE(calls_starting("check_rom").empty());  // a cut path is never opened
            fe.quit = 1;
            break;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
}

TEST_F(LifeCycle, SampleCountsBeyondTheBufferAreCut)
{
    test_adapter_configure();
    for (int e = 0; e < 3; e++)
        test_adapter_editions()[e].max_samples = 300;
    // Static, so that the lambda below can read it without a capture and still convert to a plain
    // function pointer.
    static int32_t reported;
    test_adapter_editions()[0].run_frame = [](int16_t* samples, int32_t* count, char*, size_t) {
        samples[0] = 1;  // the buffer holds 300 pairs
        samples[599] = 1;
        *count = reported;
        return 0;
    };
    // One count lies far above the 300 pairs and one below zero; the run has to go on with either.
    for (const int32_t n : {100000, -7}) {
        reported = n;
        // The second run needs its pass counter and clock at their beginning again.
        host = fake_host{};
        host.pass_ms = 17;
        host.quit_after = 10;
        ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);  // the sanitizers watch the reads
        EXPECT_GE(fe.frames_played, 5u);
        settings_clear(&fe.store);
    }
}

}  // namespace
