// The controls, player controllers, hotkeys, gameplay and extras settings
// screens driven headless: items read back through the widgets' watch hook,
// keys pushed into SDL's queue, a fake clock.
#include "settings_screens_fixture.h"

namespace {

// Drives binding_text without opening a screen. A binding reads as key, alternate key, then pad
// input after the bar. Any negative value tried here, from -1 to INT32_MIN, reads as "-". A
// non-negative scancode with no SDL name, or one at or past SDL's table of 512, reads as "?". Pad
// values have their own range, where 101 is an axis direction and not a button.
TEST_F(SettingsScreens, BindingTexts)
{
    struct text_case {
        input_binding binding;
        const char* expected;
    } cases[] = {
        {{SDL_SCANCODE_UP, -1, SDL_CONTROLLER_BUTTON_DPAD_UP}, "Up / -   |   D-Up"},
        {{-1, -1, -1}, "- / -   |   -"},
        {{SDL_SCANCODE_A, SDL_SCANCODE_RETURN, 101}, "A / Return   |   leftx+"},
        {{0, 511, -7}, "? / ?   |   -"},  // scancodes without a name
        {{512, INT32_MAX, -1}, "? / ?   |   -"},
        {{INT32_MIN, -1, -1}, "- / -   |   -"},
    };
    for (const text_case& c : cases) {
        char text[BINDING_TEXT_SIZE];
        binding_text(c.binding, text);
        EXPECT_STREQ(text, c.expected);
    }
    // Eight bytes leave room for seven characters and the terminator, so the text is cut right
    // after "Up / - ", trailing space included. The explicit size argument replaces the default of
    // BINDING_TEXT_SIZE.
    char small[8];
    binding_text({SDL_SCANCODE_UP, -1, -1}, small, sizeof small);
    EXPECT_STREQ(small, "Up / - ");
}

// On an input row the key pressed picks the column to capture, so Left, which has no column, must
// do nothing. The step table at the end pins two kinds of range. The quick menu combo wraps
// between 0 and 3 (3 plus Right gives 0, 0 plus Left gives 3), while the dead zone stops at 5 and
// 90. Enter steps forward in both, for example 30 to 35.
TEST_F(SettingsScreens, ControlsCaptureColumnsClearAndSteps)
{
    fe.input_bindings[0] = {SDL_SCANCODE_UP, -1, SDL_CONTROLLER_BUTTON_DPAD_UP};
    open_screen(screen_controls);
    EXPECT_EQ(value_of("Input 0"), "Up / -   |   D-Up");
    ASSERT_EQ(index_of("Input 0"), 4);
    EXPECT_EQ(shown.back().label, "Restore Default Controls");

    // Column 0 is the key, 1 the alternate key and 2 the pad.
    struct capture_case {
        int key;
        int32_t column;
    } captures[] = {{KEY_ENTER, 0}, {KEY_RIGHT, 1}, {KEY_TAB, 2}};
    for (const capture_case& c : captures) {
        SCOPED_TRACE(c.key);
        // Moves the fake clock between cases, so a capture_started left over from the previous
        // case cannot match the current menu_clock_us.
        advance_ms(10);
        press("Input 2", c.key);
        EXPECT_EQ(menu_top(), screen_capture);
        EXPECT_EQ(fe.capture_index, 2);
        EXPECT_EQ(fe.capture_column, c.column);
        EXPECT_EQ(fe.capture_hotkey, 0);
        EXPECT_EQ(fe.capture_started, menu_clock_us);
        menu_pop();
    }
    // The capture stores into the column it was opened for.
    press("Input 2", KEY_RIGHT);
    // The capture screen takes the next key in the queue during the following frame, stores it and
    // pops itself. Q must therefore be queued before frame() runs.
    push_key(SDL_SCANCODE_Q);
    frame();
    EXPECT_EQ(menu_top(), screen_controls);
    EXPECT_EQ(fe.input_bindings[2].alt_key, SDL_SCANCODE_Q);

    // Comparing the whole struct catches a change to any of the three columns, not just to the
    // alternate key set above.
    const input_binding before = fe.input_bindings[2];
    press("Input 2", KEY_LEFT);
    EXPECT_EQ(menu_top(), screen_controls);
    EXPECT_EQ(std::memcmp(&fe.input_bindings[2], &before, sizeof before), 0);

    press("Input 2", KEY_DELETE);
    EXPECT_EQ(menu_top(), screen_controls);
    EXPECT_EQ(fe.input_bindings[2].key, -1);
    EXPECT_EQ(fe.input_bindings[2].alt_key, -1);
    EXPECT_EQ(fe.input_bindings[2].pad, -1);
    // The 5 here and the 7 below are not written in this test; they are in place before its body
    // runs and mark neighbouring inputs that a misplaced clear would wipe.
    EXPECT_EQ(fe.input_bindings[1].key, 5);  // the others stay
    press("Stick Dead Zone", KEY_DELETE);    // Delete elsewhere does nothing
    EXPECT_EQ(fe.input_bindings[3].key, 7);

    using s = fe_settings;
    // clang-format off
    run_steps(screen_controls, {
        {"Quick Menu (controller)", [](s& v) { v.menu_combo = 3; }, KEY_RIGHT, &s::menu_combo, 0, "Back + Start"},
        {"Quick Menu (controller)", [](s& v) { v.menu_combo = 0; }, KEY_LEFT, &s::menu_combo, 3, "L3 + R3"},
        {"Quick Menu (controller)", [](s& v) { v.menu_combo = 1; }, KEY_ENTER, &s::menu_combo, 2, "Right stick click"},
        {"Stick Dead Zone", [](s& v) { v.deadzone = 90; }, KEY_RIGHT, &s::deadzone, 90, "90%"},
        {"Stick Dead Zone", [](s& v) { v.deadzone = 5; }, KEY_LEFT, &s::deadzone, 5, "5%"},
        {"Stick Dead Zone", [](s& v) { v.deadzone = 30; }, KEY_ENTER, &s::deadzone, 35, "35%"},
    });
    // clang-format on
}

TEST_F(SettingsScreens, ControlsOpenTheirScreensAndAskBeforeRestoring)
{
    open_screen(screen_controls);
    press("Hotkeys", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_hotkeys);
    // Pops back to the controls screen; the frame that follows draws its rows again before the
    // next press looks one up by label.
    menu_pop();
    frame();
    press("Player Controllers", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_player_controllers);
    menu_pop();
    frame();

    // Unbinds an input first, so that a restore done before the answer would show up as a key
    // other than -1.
    fe.input_bindings[0] = {-1, -1, -1};
    press("Restore Default Controls", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_DEFAULT_CONTROLS);
    EXPECT_EQ(fe.confirm_value, 0);
    EXPECT_STREQ(fe.confirm_text, "Restore all default keyboard and controller mappings?");
    EXPECT_EQ(fe.input_bindings[0].key, -1);  // nothing before the answer
}

// Hotkeys go through the same capture screen and the same index and column fields as inputs.
// capture_hotkey is what tells the two binding tables apart: 1 here, 0 for a capture from the
// controls screen.
TEST_F(SettingsScreens, HotkeyCapturesAreFlaggedAsHotkeys)
{
    open_screen(screen_hotkeys);
    // One row per hotkey and nothing else, so a hotkey added to the enum needs a row here too.
    ASSERT_EQ(shown.size(), size_t(hotkey_count));
    EXPECT_EQ(shown.front().label, "Quick Menu");
    EXPECT_EQ(shown.back().label, "Reset Game");
    press("Reset Game", KEY_TAB);
    EXPECT_EQ(menu_top(), screen_capture);
    EXPECT_EQ(fe.capture_index, hotkey_reset);
    EXPECT_EQ(fe.capture_column, 2);
    EXPECT_EQ(fe.capture_hotkey, 1);
    menu_pop();
    frame();
    press("Screenshot", KEY_DELETE);
    EXPECT_EQ(fe.hotkey_bindings[hotkey_screenshot].key, -1);
    // Draws the rows again, so the text read next comes from the cleared binding.
    frame();
    EXPECT_EQ(value_of("Screenshot"), "- / -   |   -");
}

// p_controller holds a zero-based controller index, with -1 for automatic, while the labels count
// from one. The test first checks the range and row count with no device, then attaches a virtual
// SDL controller to check the names.
TEST_F(SettingsScreens, PlayerControllersWithAndWithoutControllers)
{
    fe.settings.p_controller[0] = -1;
    open_screen(screen_player_controllers);
    // Two player rows plus the greyed row saying that there are no controllers.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(value_of("Player 1"), "Automatic");
    EXPECT_FALSE(item("No controllers connected").enabled);
    EXPECT_EQ(value_of("No controllers connected"), "<none>");

    using s = fe_settings;
    // Builds a setter for player 1. The inner lambda copies v, because the parameter is gone once
    // p1 returns.
    const auto p1 = [](int32_t v) { return [v](s& x) { x.p_controller[0] = v; }; };
    // The choice stops at both ends and does not wrap: Right at 7 stays 7 and Left at -1 stays -1.
    // Enter steps forward like Right, so -1 becomes 0. The first entry spells out the tuple type,
    // which the plain braces after it rely on.
    for (auto [start, key, expected] :
         {std::tuple{7, KEY_RIGHT, 7}, {-1, KEY_LEFT, -1}, {-1, KEY_ENTER, 0}, {0, KEY_LEFT, -1}, {6, KEY_RIGHT, 7}}) {
        SCOPED_TRACE(start);
        p1(start)(fe.settings);
        frame();
        press("Player 1", key);
        EXPECT_EQ(fe.settings.p_controller[0], expected);
    }

    // Player rows follow the adapter's player count up to 4, so 6 gives 4. Zero and negative
    // counts fall back to 2.
    for (auto [players, items] : {std::pair{6, 4}, {0, 2}, {-3, 2}, {1, 1}, {3, 3}}) {
        fe.working_adapter.players = players;
        frame();
        // Subtracts the "No controllers connected" row, which is still listed at this point.
        EXPECT_EQ(int(shown.size()) - 1, items) << players;
    }
    fe.working_adapter.players = 2;

    // One virtual controller.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0),
              0);
    // Attaching a device does not fill fe.controllers; this call opens it and sets the count
    // checked next.
    input_open_controllers();
    ASSERT_EQ(fe.controller_count, 1);
    const std::string name = SDL_GameControllerName(fe.controllers[0]);
    // Player 1 points at the attached controller and player 2 at index 1, which does not exist.
    // That choice is kept and labelled as not connected instead of falling back to automatic.
    fe.settings.p_controller[0] = 0;
    fe.settings.p_controller[1] = 1;
    frame();
    EXPECT_EQ(value_of("Player 1"), "1: " + name);
    EXPECT_EQ(value_of("Player 2"), "Controller 2 (not connected)");
    EXPECT_EQ(value_of("Connected 1"), name);
    EXPECT_FALSE(item("Connected 1").enabled);
    EXPECT_EQ(index_of("No controllers connected"), -1);
    // Closes the opened handle before its virtual device is detached.
    input_close_controllers();
    SDL_JoystickDetachVirtual(0);
}

// Two DIP words, two definitions, one choice set of each kind.
const dip_switch_def test_dips[] = {
    {"Lives", 0, 0x0003, 0x0002, 3, {{"1", 0x0000}, {"2", 0x0001}, {"3", 0x0002}}},
    {"Difficulty", 1, 0x00F0, 0x0010, 2, {{"Easy", 0x0010}, {"Hard", 0x0020}}},
    {"Broken word", 9, 0x0100, 0, 1, {{"x", 0}}},
    {"No choices", 0, 0x0100, 0, 0, {}},
};

// Fixture for an adapter with DIP switches. Each definition gives a label, a word index, a mask, a
// default, a choice count and the choices. "Broken word" names word 9 although the adapter has
// two, and "No choices" has a count of 0, so neither gets a row.
class Gameplay : public SettingsScreens {
protected:
    void SetUp() override
    {
        // Order matters: the base fixture comes first, then the adapter is configured, then its
        // first edition is copied into working_adapter. The reset comes last so that the DIP words
        // start from these definitions, 0x0002 for Lives and 0x0010 for Difficulty.
        SettingsScreens::SetUp();
        test_adapter_config config;
        config.dip_switches = test_dips;
        config.dip_switch_count = 4;
        config.dip_word_count = 2;
        test_adapter_configure(config);
        fe.working_adapter = test_adapter_editions()[0];
        settings_reset_defaults();
    }
};

TEST_F(Gameplay, ChoicesWrapAndRestoreKeepsOtherBits)
{
    open_screen(screen_gameplay);
    // Lives, Difficulty and Restore Defaults.
    ASSERT_EQ(shown.size(), 3u);  // the unusable definitions are left out
    EXPECT_EQ(value_of("Lives"), "3");
    EXPECT_EQ(value_of("Difficulty"), "Easy");
    EXPECT_EQ(index_of("Restart Now to Apply"), -1);

    // 0xFF7F & 0x00F0 is 0x70, which matches neither 0x10 nor 0x20. The row then shows Easy, which
    // is both the first choice and the default, and Enter moves on from there to Hard. Only the
    // masked bits change: 0xFF0F | 0x20 is 0xFF2F. Right then wraps back to Easy, giving 0xFF1F.
    fe.settings.dip_words[1] = 0xFF7F;  // 0x70 under the mask: no choice
    frame();
    EXPECT_EQ(value_of("Difficulty"), "Easy");
    press("Difficulty", KEY_ENTER);
    EXPECT_EQ(fe.settings.dip_words[1], 0xFF2F);
    press("Difficulty", KEY_RIGHT);
    EXPECT_EQ(fe.settings.dip_words[1], 0xFF1F);

    // The low two bits are 0, the choice "1". Left wraps to "3" (0x0002) and Enter wraps forward
    // again, with 0xABC0 kept in the bits outside the mask.
    fe.settings.dip_words[0] = 0xABC0;
    press("Lives", KEY_LEFT);  // from the first to the last
    EXPECT_EQ(fe.settings.dip_words[0], 0xABC2);
    press("Lives", KEY_ENTER);
    EXPECT_EQ(fe.settings.dip_words[0], 0xABC0);

    // Both words hold a non-default choice plus unrelated bits. Restoring clears the mask and sets
    // the default: 0x1235 becomes 0x1234 | 2 = 0x1236, and 0x8421 becomes 0x8401 | 0x10 = 0x8411.
    fe.settings.dip_words[0] = 0x1235;
    fe.settings.dip_words[1] = 0x8421;
    // Zeroed so that a toast raised by the restore would be seen; none is expected.
    fe.toast_until = 0;
    press("Restore Defaults", KEY_ENTER);
    EXPECT_EQ(fe.settings.dip_words[0], 0x1236);
    EXPECT_EQ(fe.settings.dip_words[1], 0x8411);
    EXPECT_EQ(fe.toast_until, 0u);
}

TEST_F(Gameplay, RestartOnlyWhileAGameRuns)
{
    fe.running = 1;
    fe.rom_loaded = 1;
    open_screen(screen_gameplay);
    press("Restart Now to Apply", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_RESTART);
    EXPECT_STREQ(fe.confirm_text, "Restart the game with the new switch settings? Unsaved progress will be lost.");
    fe.running = 0;
}

// Uses the base fixture, without the DIP definitions of Gameplay, so just the restore row is left.
TEST_F(SettingsScreens, GameplayWithoutDipSwitches)
{
    open_screen(screen_gameplay);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, "Restore Defaults");
}

// Walks the extras screen through three states: rewind unsupported with no game, a game running
// with rewind switched on and off, and the confirmations asked during a game. The step table shows
// the memory limit moving by 16 and stopping at 16 and 512, and a stored autosave_menu of 3
// counting as on, so Left turns it to 0.
TEST_F(SettingsScreens, ExtrasStates)
{
    fe.feature_enabled[feature_rewind] = 0;
    fe.settings.rewind = 0;
    open_screen(screen_extras);
    EXPECT_EQ(value_of("Rewind"), "Unsupported");
    EXPECT_FALSE(item("Rewind").enabled);
    EXPECT_FALSE(item("Rewind Memory Limit").enabled);
    // A greyed row must ignore the key, so the setting stays 0.
    press("Rewind", KEY_ENTER);
    EXPECT_EQ(fe.settings.rewind, 0);
    EXPECT_FALSE(item("Take Screenshot").enabled);  // no game yet
    EXPECT_FALSE(item("Record Input Movie").enabled);
    EXPECT_FALSE(item("Play Latest Movie").enabled);
    EXPECT_FALSE(item("Data Folder").enabled);
    EXPECT_EQ(value_of("Data Folder"), root);
    EXPECT_EQ(index_of("Rewind History"), -1);
    EXPECT_EQ(index_of("Stop Recording"), -1);

    // Rewind toggled during a game drops the history at once.
    fe.feature_enabled[feature_rewind] = 1;
    fe.running = 1;
    fe.rom_loaded = 1;
    fe.settings.rewind = 1;
    frame();
    EXPECT_EQ(value_of("Rewind"), "On");
    EXPECT_TRUE(item("Take Screenshot").enabled);
    EXPECT_TRUE(item("Record Input Movie").enabled);
    // Empties the adapter's call log, so the last entry checked below can only come from this
    // toggle.
    test_adapter_clear_calls();
    press("Rewind", KEY_LEFT);
    EXPECT_EQ(fe.settings.rewind, 0);
    // Stops the test on an empty log, since back() on an empty container is undefined.
    ASSERT_FALSE(test_adapter_calls().empty());
    EXPECT_EQ(test_adapter_calls().back(), "rewind_reset");
    EXPECT_FALSE(item("Rewind Memory Limit").enabled);
    press("Rewind", KEY_ENTER);
    EXPECT_EQ(fe.settings.rewind, 1);

    using s = fe_settings;
    // clang-format off
    run_steps(screen_extras, {
        {"Rewind Memory Limit", [](s& v) { v.rewind = 1; v.rewind_mb = 496; }, KEY_ENTER, &s::rewind_mb, 512, "512 MB"},
        {"Rewind Memory Limit", [](s& v) { v.rewind = 1; v.rewind_mb = 512; }, KEY_RIGHT, &s::rewind_mb, 512, nullptr},
        {"Rewind Memory Limit", [](s& v) { v.rewind = 1; v.rewind_mb = 16; }, KEY_LEFT, &s::rewind_mb, 16, "16 MB"},
        {"Autosave on Exit", [](s& v) { v.autosave_exit = 0; }, KEY_ENTER, &s::autosave_exit, 1, "On"},
        {"Autosave on Main Menu", [](s& v) { v.autosave_menu = 3; }, KEY_LEFT, &s::autosave_menu, 0, "Off"},
        {"Pause When Unfocused", [](s& v) { v.pause_on_focus_loss = 0; }, KEY_RIGHT, &s::pause_on_focus_loss, 1, "On"},
    });
    // clang-format on
    settings_reset_defaults();
    fe.settings.rewind = 1;
    fe.settings.rewind_mb = 496;
    // A budget that no menu value gives. The press must push the new limit into the live ring at
    // once: 512 MB shifted by 20 is 536870912 bytes.
    fe.rewind.budget = 1;
    frame();
    press("Rewind Memory Limit", KEY_ENTER);
    EXPECT_EQ(fe.rewind.budget, uint64_t(512) << 20);

    // Play Latest Movie asks first while a game runs.
    press("Play Latest Movie", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_PLAY_MOVIE);
    EXPECT_EQ(fe.confirm_value, CONFIRM_PLAY_MOVIE_VALUE);
    EXPECT_STREQ(fe.confirm_text, "Play the latest movie? Unsaved progress will be lost.");
    menu_pop();
    frame();
    press("Reset All Settings", KEY_ENTER);
    EXPECT_EQ(fe.confirm_action, CONFIRM_RESET_SETTINGS);
    EXPECT_STREQ(fe.confirm_text, "Reset all settings and controls to defaults? Save states are kept.");
    fe.running = 0;
}

// Needs a loaded game in place of bare flags, because rewind captures and movies work on the
// adapter's state. The ROM and the movies folder are created under the test's own root.
TEST_F(SettingsScreens, ExtrasRewindHistoryAndMovies)
{
    const std::string rom = at("test_a.rom");
    ASSERT_TRUE(test_adapter_write_rom(rom, "test_a"));
    char message[512];
    ASSERT_TRUE(fe.adapter->load_rom(rom.c_str(), message, sizeof message));
    fe.adapter->reset();
    fe.rom_loaded = 1;
    fe.running = 1;
    std::snprintf(fe.movies_dir, sizeof fe.movies_dir, "%s", at("movies").c_str());
    std::filesystem::create_directories(at("movies"));

    // History while the ring holds entries: count x 4 frames at 60 a second.
    fe.settings.rewind = 1;
    // Starts from an empty ring with rewind already switched on, so the six captures below are its
    // whole content.
    rewind_ring_reset();
    for (int i = 0; i < 6; i++)
        rewind_capture();
    ASSERT_EQ(fe.rewind.count, 6);
    open_screen(screen_extras);
    char expected[64];
    // 6 entries x 4 frames / 60 is 0.4 seconds. The size is taken from the ring's own total, as it
    // depends on what the captures stored.
    std::snprintf(expected, sizeof expected, "0.4 s, %.1f MB", double(fe.rewind.total) / 1048576.0);
    EXPECT_EQ(value_of("Rewind History"), expected);
    EXPECT_FALSE(item("Rewind History").enabled);
    press("Rewind", KEY_ENTER);  // off: the history goes at once
    EXPECT_FALSE(rewind_active());
    frame();
    EXPECT_EQ(index_of("Rewind History"), -1);

    // Recording closes the menu; back in it, Stop Recording stands in for
    // Record and playing is greyed.
    press("Record Input Movie", KEY_ENTER);
    ASSERT_TRUE(movie_active());
    EXPECT_EQ(fe.menu_active, 0);
    open_screen(screen_extras);
    EXPECT_EQ(index_of("Record Input Movie"), -1);
    EXPECT_TRUE(item("Stop Recording").enabled);
    EXPECT_FALSE(item("Play Latest Movie").enabled);
    // If the row were missing, index_of's -1 plus 1 would wrap to row 0, so the label check fails
    // instead of reading out of range.
    EXPECT_EQ(shown[size_t(index_of("Stop Recording")) + 1].label, "Play Latest Movie");
    press("Stop Recording", KEY_ENTER);
    EXPECT_FALSE(movie_active());
    EXPECT_STREQ(fe.toast_text, "Recording saved");
    frame();
    EXPECT_TRUE(item("Record Input Movie").enabled);

    // Without a running game the latest movie plays at once.
    fe.running = 0;
    frame();
    press("Play Latest Movie", KEY_ENTER);
    EXPECT_TRUE(movie_playing());
    EXPECT_EQ(fe.running, 1);
    EXPECT_EQ(fe.menu_active, 0);
    fe.running = 0;
}

// Leaving a settings screen with Escape is what writes settings.ini, and this holds for each of
// the seven screens listed.
TEST_F(SettingsScreens, BackWritesTheSettingsOnceAndReturns)
{
    const std::filesystem::path settings = at("settings.ini");
    for (int32_t screen : {screen_display, screen_audio, screen_controls, screen_player_controllers, screen_hotkeys,
                           screen_gameplay, screen_extras}) {
        SCOPED_TRACE(screen);
        fe.menu_active = 1;
        // Empties the stack left by the previous pass, so Escape has exactly the main menu to
        // return to.
        fe.menu.depth = 0;
        menu_push(screen_main_menu);
        menu_push(screen);
        frame();
        // Removes a file left by the previous screen; the frame after it proves that merely
        // showing the screen does not write one.
        std::filesystem::remove(settings);
        frame();
        EXPECT_FALSE(std::filesystem::exists(settings));  // not written while shown
        // A volume that differs per screen ties the file's content to this pass, so finding it
        // shows that the current settings were written and not older ones.
        fe.settings.volume = 40 + screen;
        push_key(KEY_ESCAPE);
        frame();
        EXPECT_EQ(menu_top(), screen_main_menu);
        ASSERT_TRUE(std::filesystem::exists(settings));
        EXPECT_NE(read_text(at("settings.ini")).find("volume = " + std::to_string(40 + screen)), std::string::npos);
    }
}

}  // namespace
