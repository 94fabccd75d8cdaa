// The game's screens on the software renderer at 1280 x 760 with the test
// game: the confirmation dialog's input rules and actions against the
// adapter's call log, and the save and load screens' rows, questions and
// previews.
#include "game_screens_fixture.h"
#include "tests/text_contains.h"

namespace {

// The dialog over the main menu with action 8, whose toast tells that Yes ran.
class Dialog : public GameScreens {
protected:
    // Puts a fresh dialog over the main menu. The toast is emptied last, so that a text found
    // later comes from the answer and not from an earlier case.
    void open()
    {
        show({screen_main_menu});
        ui_confirm_open(CONFIRM_DEFAULT_CONTROLS, 0, "Restore the default controls?");
        fe.toast_text[0] = 0;
    }
    bool yes_ran() const { return std::string(fe.toast_text) == "Default controls restored"; }
    // The middle of a button, well away from the edges that the hit tests probe separately.
    static SDL_Point centre(int32_t button)
    {
        const SDL_Rect b = confirm_button(button);
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
};

TEST_F(Dialog, ButtonsAndInputRules)
{
    // The buttons span 420 to 620 and 660 to 860, symmetric about the middle of the 1280 wide
    // screen. Their top is 413: the dialog's top at 255, plus its height of 250, less the button's
    // 56 and a margin of 36.
    const SDL_Rect yes = confirm_button(0), no = confirm_button(1);
    EXPECT_EQ(yes.x, 420);
    EXPECT_EQ(no.x, 660);
    EXPECT_EQ(yes.y, 255 + 250 - 56 - 36);
    EXPECT_EQ(yes.w, 200);
    EXPECT_EQ(no.h, 56);

    struct case_ {
        const char* name;
        // -1 leaves the selection that opening the dialog made; 0 is Yes and 1 is No.
        int32_t selected;  // before the frame
        std::vector<SDL_Event> events;
        bool open_after, yes;
    };
    const auto key = [](SDL_Scancode s) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = s;
        return e;
    };
    const auto click = [](SDL_Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = p.x;
        e.button.y = p.y;
        return e;
    };
    const auto motion = [](SDL_Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = p.x;
        e.motion.y = p.y;
        return e;
    };
    const SDL_Point yes_c = centre(0), no_c = centre(1);
    // All events of a case reach one pass(), so the table fixes which input wins and not just what
    // each does. Back wins over a click, and accept takes the selected button even when a click on
    // the other was queued before it. A button includes its left and top edges but not its right
    // and bottom ones: x 420 hits Yes, x 620 does not. Moves come in pairs at different points, so
    // at least one of them changes the pointer's position.
    const case_ cases[] = {
        {"accept at once takes No", -1, {key(SDL_SCANCODE_RETURN)}, false, false},
        {"left, then accept", 0, {key(SDL_SCANCODE_RETURN)}, false, true},
        {"up selects Yes", 1, {key(SDL_SCANCODE_UP), key(SDL_SCANCODE_RETURN)}, false, true},
        {"right selects No", 0, {key(SDL_SCANCODE_RIGHT), key(SDL_SCANCODE_RETURN)}, false, false},
        {"click on Yes", 1, {click(yes_c)}, false, true},
        {"back beats a click on Yes", 1, {click(yes_c), key(SDL_SCANCODE_ESCAPE)}, false, false},
        {"click between the buttons", 1, {click({640, yes_c.y})}, true, false},
        {"click on Yes's right edge", 1, {click({yes.x + yes.w, yes_c.y})}, true, false},
        {"click below the buttons", 1, {click({yes_c.x, yes.y + yes.h})}, true, false},
        {"click on Yes's top left corner", 1, {click({yes.x, yes.y})}, false, true},
        {"accept with a click on No takes Yes", 0, {click(no_c), key(SDL_SCANCODE_RETURN)}, false, true},
        {"accept with a move onto No and a click there",
         0,
         {motion({no_c.x + 1, no_c.y}), motion(no_c), click(no_c), key(SDL_SCANCODE_RETURN)},
         false,
         false},
        {"a move onto Yes selects it", 1, {motion({yes_c.x + 1, yes_c.y}), motion(yes_c)}, true, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.selected >= 0)
            fe.menu.cursor[screen_confirm] = c.selected;
        // Input kept from the case before must not count in this one.
        fe.menu_input_kept = {};
        for (SDL_Event e : c.events)
            push(e);
        pass();
        // Depth 2 is the main menu with the dialog on it; a second dialog on top would fail here.
        EXPECT_EQ(menu_top() == screen_confirm && fe.menu.depth == 2, c.open_after);
        EXPECT_EQ(yes_ran(), c.yes);
        if (!c.open_after) {
            EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
        }
    }
    // Rests on the table's order: the last case starts on No, moves onto Yes and leaves the dialog
    // open.
    EXPECT_EQ(fe.menu.cursor[screen_confirm], 0) << "the last move selected Yes";

    // The selected button is drawn in the accent colour.
    open();
    // Nothing is pressed, so this frame shows the selection a new dialog starts with: No in the
    // accent colour, Yes in the plain one. The sampled points lie near each button's corner, away
    // from its centred label.
    pass();
    EXPECT_TRUE(near(pixel(no.x + 20, no.y + 10), 0xFF409CFF)) << std::hex << pixel(no.x + 20, no.y + 10);
    EXPECT_TRUE(near(pixel(yes.x + 20, yes.y + 10), argb(0xFF3E302C), 8)) << std::hex << pixel(yes.x + 20, yes.y + 10);
}

// One text as it was drawn, with the y coordinate just below it.
struct drawn_text {
    std::string text;
    int bottom;
};
// A global, because the lambda given to ui_text_watch captures nothing and needs a place to put
// what it sees.
std::vector<drawn_text> drawn_texts;

// The length is compared first; without that, the unsigned subtraction would wrap for a text
// shorter than the end.
bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A question or message box naming a long path keeps all of its text in its
// box: the path gives way in its middle, its start and its name kept.
TEST_F(Dialog, LongPathGivesWayForTheWholeTextInItsBox)
{
    // The name alone has 211 characters and the path 525, far more than one line of a box can
    // show.
    const std::string name = std::string(200, 'n') + "-tormek.zip";
    const std::string path = "/home/player/" + std::string(300, 'f') + "/" + name;
    ui_text_watch = [](const char* text, int, int y, int, int h, int) { drawn_texts.push_back({text, y + h}); };
    const struct {
        const char* what;
        std::string path, last;
        // The question's text must end above the buttons, at 413. The message box is 380 high and
        // centred, so its bottom edge is at (760 + 380) / 2 = 570, and its text must end 52 above
        // that, at 518.
        int bottom;  // of the text's room
        void (*open)(const char* path);
    } cases[] = {
        {"question", name, "The current game will end.", confirm_button(0).y,
         [](const char* p) {
             ui_confirm_open(CONFIRM_SWITCH_ROM, 0, "Switch to %s? The current game will end.", message_path(p));
         }},
        {"message box", path, "Expected: test_a.rom (Tavu set, unmodified).", (760 + 380) / 2 - 52,
         [](const char* p) {
             ui_error_box("ROM not usable", "%s\n\n%s\n\nExpected: %s (Tavu set, unmodified).", message_path(p),
                          "the archive's directory could not be read", "test_a.rom");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show({screen_main_menu});
        c.open(c.path.c_str());
        // Emptied right before the render, so the list holds the texts of this one frame.
        drawn_texts.clear();
        fe_render();
        bool last_drawn = false, shortened = false;
        for (const drawn_text& t : drawn_texts) {
            shortened = shortened || t.text.find("...") != std::string::npos;
            // The closing sentence stands after the path, so it is what would be pushed out of the
            // box or cut if the path took too much room.
            if (ends_with(t.text, c.last)) {
                last_drawn = true;
                EXPECT_LE(t.bottom, c.bottom) << t.text;
            }
        }
        EXPECT_TRUE(last_drawn);
        EXPECT_TRUE(shortened);
        // Only the message box is logged. In the log its line breaks appear as a backslash and an
        // n, which keeps the entry on one line.
        if (c.what[0] == 'm') {  // the log line has the path whole
            EXPECT_TRUE(logged_starting("ROM not usable: " + path + "\\n\\nthe archive"));
        }
    }
    // The hook is global: left set, it would go on adding the texts of later tests to the list.
    ui_text_watch = nullptr;
}

TEST_F(Dialog, UnknownCodesAndOtherMovieValuesCloseWithoutEffect)
{
    start_game();
    // Codes without an action, the extremes of the range among them. Yes must still close the
    // dialog and leave the pause screen as it was.
    for (int32_t action : {13, 14, INT32_MAX, -1}) {
        show({screen_pause});
        ui_confirm_open(action, 0, "?");
        // Yes is selected by hand, since a new dialog starts on No and accepting that would run
        // nothing whatever the code.
        fe.menu.cursor[screen_confirm] = 0;
        test_adapter_clear_calls();
        push_key(SDL_SCANCODE_RETURN);
        pass();
        EXPECT_EQ(stack(), std::vector<int32_t>{screen_pause});
        EXPECT_TRUE(test_adapter_calls().empty() || !called("reset"));
    }
    std::filesystem::create_directories(at("movies"));
    // Records a short movie first, so that a refusal below is due to the value and not to there
    // being nothing to play.
    movie_record_start();
    for (int i = 0; i < 3; i++)
        fe_frame_step();
    movie_stop();
    for (int32_t value : {0, 98, 100}) {
        show({screen_pause});
        ui_confirm_open(CONFIRM_PLAY_MOVIE, value, "Play?");
        fe.menu.cursor[screen_confirm] = 0;
        push_key(SDL_SCANCODE_RETURN);
        pass();
        EXPECT_FALSE(movie_playing());
        EXPECT_EQ(stack(), std::vector<int32_t>{screen_pause});
    }
    show({screen_pause});
    // Run directly, without a dialog or a key press. With the one right value the same recording
    // plays and the menu closes, which shows that the refusals above did not come from the movie.
    confirm_run(CONFIRM_PLAY_MOVIE, CONFIRM_PLAY_MOVIE_VALUE);
    EXPECT_TRUE(movie_playing());
    EXPECT_EQ(fe.menu_active, 0);
}

// Runs confirmed actions through the real dialog and looks at what they leave behind: the menu
// stack, the adapter's calls, the files and the settings.
class Actions : public GameScreens {
protected:
    // Answers Yes to the action over the given stack.
    void yes(const std::vector<int32_t>& below, int32_t action, int32_t value)
    {
        show(below);
        ui_confirm_open(action, value, "?");
        fe.menu.cursor[screen_confirm] = 0;
        // Emptied after the stack is set up and before the key, so called() sees only what the
        // answer caused.
        test_adapter_clear_calls();
        push_key(SDL_SCANCODE_RETURN);
        pass();
    }
    std::string slot_file(int32_t slot)
    {
        char path[PATH_CAPACITY];
        // EXPECT and not ASSERT, which can only be used in a function returning void.
        EXPECT_TRUE(slot_path(slot, path));
        return path;
    }
};

TEST_F(Actions, EndingRestartingAndSwitching)
{
    struct case_ {
        const char* name;
        // value matters only to the edition switch, where it is the edition's index; autosave goes
        // into both autosave settings, so a row need not say which of them its action reads.
        int32_t action, value, autosave;
        bool autosaved, running, quit, menu_active;
        std::vector<int32_t> menu;  // when the menu stays
    } const cases[] = {
        {"1 exits with the autosave", CONFIRM_EXIT, 0, 1, true, false, true, true, {screen_pause}},
        {"1 exits without it", CONFIRM_EXIT, 0, 0, false, false, true, true, {screen_pause}},
        {"2 returns to the main menu", CONFIRM_MAIN_MENU, 0, 1, true, false, false, true, {screen_main_menu}},
        {"2 without the autosave", CONFIRM_MAIN_MENU, 0, 0, false, false, false, true, {screen_main_menu}},
        {"3 restarts and resumes", CONFIRM_RESTART, 0, 1, false, true, false, false, {}},
        {"6 as 3", CONFIRM_NEW_GAME, 0, 1, false, true, false, false, {}},
        {"11 to edition 1", CONFIRM_SWITCH_EDITION, 1, 0, false, false, false, true, {screen_main_menu}},
        {"11 past the set", CONFIRM_SWITCH_EDITION, 3, 0, false, false, false, true, {screen_main_menu}},
        {"11 below 0", CONFIRM_SWITCH_EDITION, -1, 0, false, false, false, true, {screen_main_menu}},
    };
    host_editions();
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have switched to edition 1, so each one starts again from edition 0
        // with a running game.
        use_edition(0);
        host_editions();
        start_game();
        // Removes the autosaves of earlier cases, so that a file found in slot 0 was written by
        // this one.
        std::filesystem::remove_all(at("states"));
        fe.quit = 0;
        fe.settings.autosave_exit = fe.settings.autosave_menu = c.autosave;
        // Values other than 0, to tell a main menu that keeps its place from one that is reset:
        // returning to it keeps the cursor at 5, switching the edition puts cursor and scroll back
        // to 0.
        fe.menu.cursor[screen_main_menu] = 5;
        fe.menu.scroll[screen_main_menu] = 1;
        yes({screen_main_menu, screen_pause}, c.action, c.value);
        EXPECT_EQ(called("save_state"), c.autosaved);
        EXPECT_EQ(std::filesystem::exists(slot_file(0)), c.autosaved);
        EXPECT_EQ(fe.running, c.running);
        EXPECT_EQ(fe.quit, c.quit);
        EXPECT_EQ(fe.menu_active, c.menu_active);
        if (c.menu_active) {
            // Exiting only drops the dialog and sets quit; the two screens beneath stay on the
            // stack.
            const std::vector<int32_t> after =
                c.action == CONFIRM_EXIT ? std::vector<int32_t>{screen_main_menu, screen_pause} : c.menu;
            EXPECT_EQ(stack(), after);
        }
        if (c.action == CONFIRM_RESTART || c.action == CONFIRM_NEW_GAME) {
            EXPECT_TRUE(called("reset"));
        }
        if (c.action == CONFIRM_MAIN_MENU) {
            EXPECT_EQ(fe.menu.cursor[screen_main_menu], 5);
        }
        if (c.action == CONFIRM_SWITCH_EDITION) {
            // Only index 1 is another edition of the set. 3 and -1 end the game and go to the main
            // menu like a switch, but edition 0 stays and nothing is unloaded.
            EXPECT_EQ(fe.edition, c.value == 1 ? 1 : 0);
            EXPECT_EQ(fe.menu.cursor[screen_main_menu], 0);
            EXPECT_EQ(fe.menu.scroll[screen_main_menu], 0);
            EXPECT_EQ(called("unload"), c.value == 1);
        }
    }
}

// An ending whose autosave cannot be written (a file stands where the
// game's states folder goes) ends nothing: the game goes on under the
// question, which names the file and the reason. Yes leaves without saving
// and does what was asked; No goes back, and the same request once the room
// is made saves and does it.
TEST_F(Actions, EndingWhoseAutosaveFailsKeepsTheGameUntilThePlayerSays)
{
    struct case_ {
        const char* name;
        int32_t action, value;
        // The screens under the dialog. They must be there again, in this order, after No.
        std::vector<int32_t> below;
    } const cases[] = {
        {"1 exit", CONFIRM_EXIT, 0, {screen_pause}},
        {"2 main menu", CONFIRM_MAIN_MENU, 0, {screen_pause}},
        {"10 another ROM", CONFIRM_SWITCH_ROM, 0, {screen_pause, screen_rom_browser}},
        {"11 another edition", CONFIRM_SWITCH_EDITION, 1, {screen_pause, screen_edition_choice}},
    };
    const std::string other = at("other.rom");
    ASSERT_TRUE(test_adapter_write_rom(other, "test_a"));
    for (const case_& c : cases) {
        for (const bool leave : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (leave ? ", leave without saving" : ", go back, then save"));
            use_edition(0);
            host_editions();
            start_game();
            fe.quit = 0;
            fe.settings.autosave_exit = fe.settings.autosave_menu = 1;
            // Read by the ROM switch alone; it is set in every case, and the last checks make sure
            // that the other actions do not load it.
            std::snprintf(fe.pending_rom_path, sizeof fe.pending_rom_path, "%s", other.c_str());
            const std::string autosave = slot_file(0);
            const std::filesystem::path folder = std::filesystem::path(autosave).parent_path();
            // A regular file takes the place of the folder, so opening the autosave beneath it
            // fails with "Not a directory", the reason the question has to give.
            std::filesystem::remove_all(folder);
            write_text(folder.string(), "in the way");
            std::filesystem::create_directories(at("movies"));
            // A running recording shows whether the refused ending stopped anything: it has to go
            // on until the game really ends.
            movie_record_start();

            yes(c.below, c.action, c.value);
            EXPECT_EQ(fe.running, 1);
            EXPECT_EQ(fe.rom_loaded, 1);
            EXPECT_EQ(fe.quit, 0);
            EXPECT_EQ(fe.edition, 0);
            EXPECT_FALSE(called("unload"));
            EXPECT_TRUE(movie_active()) << "the recording goes on";
            // The first question has been answered and a second one, about leaving unsaved, stands
            // on the same screens.
            std::vector<int32_t> asking = c.below;
            asking.push_back(screen_confirm);
            EXPECT_EQ(stack(), asking);
            EXPECT_EQ(fe.confirm_action, CONFIRM_LEAVE_UNSAVED);
            EXPECT_TRUE(contains(fe.confirm_text, autosave + ": Not a directory")) << fe.confirm_text;

            // 0 answers Yes and leaves without saving, 1 answers No and goes back.
            fe.menu.cursor[screen_confirm] = leave ? 0 : 1;
            push_key(SDL_SCANCODE_RETURN);
            pass();
            if (!leave) {
                EXPECT_EQ(stack(), c.below);
                EXPECT_EQ(fe.running, 1);
                EXPECT_EQ(fe.quit, 0);
                // No frame was stepped since the game started, so one step makes the count exactly
                // 1 if the game was neither ended nor started anew.
                fe_frame_step();
                EXPECT_EQ(fe.frames_played, 1u) << "the game plays on";
                // Removes the file in the way; the same request then has to create the folder,
                // save and finish without a second question.
                std::filesystem::remove(folder);
                yes(c.below, c.action, c.value);
            }
            // After leaving unsaved the path still runs through the blocking file, which counts as
            // not found and does not throw.
            EXPECT_EQ(std::filesystem::is_regular_file(autosave), !leave);
            EXPECT_EQ(fe.running, 0);
            EXPECT_FALSE(movie_active());
            EXPECT_EQ(fe.quit, c.action == CONFIRM_EXIT);
            if (c.action != CONFIRM_EXIT) {
                EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
            }
            // Compared in both directions: the ROM switch loads the pending file, and no other
            // action does.
            EXPECT_EQ(called("load_rom test_a " + other), c.action == CONFIRM_SWITCH_ROM);
            EXPECT_EQ(fe.edition, c.action == CONFIRM_SWITCH_EDITION ? 1 : 0);
            // The path is a file after one answer and a folder after the other; remove_all takes
            // both.
            std::filesystem::remove_all(folder);
            movie_stop();
        }
    }
}

TEST_F(Actions, LoadingAndOverwritingSlots)
{
    start_game();
    // Neither 5 nor 0, so a load that fails but still changes the current slot would show.
    fe.current_slot = 2;
    // 4 on an empty slot: its notice, the stack as it was.
    yes({screen_pause, screen_load_state}, CONFIRM_LOAD_SLOT, 5);
    EXPECT_EQ(stack(), (std::vector<int32_t>{screen_pause, screen_load_state}));
    EXPECT_STREQ(fe.toast_text, "Slot 5 is empty");
    EXPECT_EQ(fe.current_slot, 2);
    EXPECT_FALSE(called("load_state"));
    // A damaged one: its message box over that stack.
    write_text(slot_file(5), "damaged");
    // Unlike an empty slot, a damaged one gets a box to be dismissed. The game goes on and the
    // current slot stays 2.
    yes({screen_pause, screen_load_state}, CONFIRM_LOAD_SLOT, 5);
    EXPECT_EQ(stack(), (std::vector<int32_t>{screen_pause, screen_load_state, screen_message_box}));
    EXPECT_EQ(fe.current_slot, 2);
    EXPECT_EQ(fe.running, 1);

    // Replaces the damaged file with a real state, so the same request now succeeds; slot 0 is the
    // autosave.
    slot_save(5);
    slot_save(0);
    yes({screen_pause, screen_load_state}, CONFIRM_LOAD_SLOT, 5);
    EXPECT_TRUE(called("load_state"));
    EXPECT_EQ(fe.current_slot, 5);
    EXPECT_EQ(fe.menu_active, 0);
    yes({screen_main_menu}, CONFIRM_LOAD_SLOT, 0);
    EXPECT_TRUE(called("load_state"));
    EXPECT_EQ(fe.current_slot, 5) << "the autosave never becomes current";
    EXPECT_EQ(fe.menu_active, 0);

    // 5 over the pause screen resumes; over the main menu it stays.
    yes({screen_pause, screen_save_state}, CONFIRM_OVERWRITE_SLOT, 7);
    EXPECT_TRUE(called("save_state"));
    EXPECT_TRUE(std::filesystem::exists(slot_file(7)));
    EXPECT_EQ(fe.current_slot, 7);
    EXPECT_EQ(fe.menu_active, 0);
    EXPECT_EQ(fe.slots[7].exists, 1) << "the index was read again";
    // Without the pause screen beneath there is no game screen to resume, so the menu returns to
    // its root.
    yes({screen_main_menu, screen_save_state}, CONFIRM_OVERWRITE_SLOT, 8);
    EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
    EXPECT_EQ(fe.menu_active, 1);

    // A failed save still makes the slot current.
    test_adapter_null_slot(&fe.working_adapter, slot_save_state);
    yes({screen_pause, screen_save_state}, CONFIRM_OVERWRITE_SLOT, 9);
    EXPECT_FALSE(std::filesystem::exists(slot_file(9)));
    EXPECT_EQ(fe.current_slot, 9);
    EXPECT_EQ(fe.menu_active, 0);
}

// Deleting a slot removes its file; the backup stays, the player's way back
// from a delete regretted, and the slot is empty.
TEST_F(Actions, DeletingASlotKeepsItsBackup)
{
    start_game();
    slot_save(4);
    // The second save moves the first to the .bak file; after a single save there would be no
    // backup to keep.
    slot_save(4);
    ASSERT_TRUE(std::filesystem::exists(slot_file(4) + ".bak"));
    const std::string backup = read_text(slot_file(4) + ".bak");
    // Marks the index as up to date, so that slot 4 can only read as empty below if the delete
    // itself asked for a new read.
    fe.slot_index_stale = 0;
    yes({screen_main_menu, screen_load_state}, CONFIRM_DELETE_SLOT, 4);
    EXPECT_FALSE(std::filesystem::exists(slot_file(4)));
    EXPECT_EQ(read_text(slot_file(4) + ".bak"), backup);
    EXPECT_EQ(stack(), (std::vector<int32_t>{screen_main_menu, screen_load_state}));
    EXPECT_EQ(fe.slots[4].exists, 0) << "the index was read again on the next frame";
    // Cleared so that any message from the second delete would be seen.
    fe.toast_text[0] = 0;
    yes({screen_main_menu, screen_load_state}, CONFIRM_DELETE_SLOT, 4);  // nothing there: silent
    EXPECT_STREQ(fe.toast_text, "");
    EXPECT_EQ(read_text(slot_file(4) + ".bak"), backup);
}

TEST_F(Actions, SwitchingRomLoadsThePendingPath)
{
    host_editions();
    start_game();
    const std::string other = at("other.rom");
    ASSERT_TRUE(test_adapter_write_rom(other, "test_a"));
    std::snprintf(fe.pending_rom_path, sizeof fe.pending_rom_path, "%s", other.c_str());
    // A different path in the box's text: the switch must take pending_rom_path and not what a
    // message box last showed.
    std::snprintf(fe.box_text, sizeof fe.box_text, "%s", "/not/this/one.rom");
    fe.settings.autosave_menu = 1;
    yes({screen_pause, screen_rom_browser}, CONFIRM_SWITCH_ROM, 0);
    EXPECT_TRUE(called("save_state")) << "ended with the autosave";
    EXPECT_TRUE(called("load_rom test_a " + other));
    EXPECT_EQ(fe.rom_loaded, 1);
    EXPECT_EQ(fe.running, 0);
    EXPECT_STREQ(fe.toast_text, "ROM ready: other.rom");
    EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
    EXPECT_NE(read_text(at("settings.ini")).find(other), std::string::npos);

    // The switch above left no game running; the failing one is to start from a running game as
    // well.
    fe_start_game();
    std::snprintf(fe.pending_rom_path, sizeof fe.pending_rom_path, "%s", at("missing.rom").c_str());
    yes({screen_pause, screen_rom_browser}, CONFIRM_SWITCH_ROM, 0);
    // The old ROM is not kept when the new one fails: the game has ended and nothing is loaded.
    // The browser stays beneath the box, which shows the reason held in rom_message.
    EXPECT_EQ(fe.rom_loaded, 0);
    EXPECT_EQ(fe.running, 0);
    EXPECT_EQ(stack(), (std::vector<int32_t>{screen_pause, screen_rom_browser, screen_message_box}));
    EXPECT_STREQ(fe.box_title, "ROM not usable");
    EXPECT_STREQ(fe.box_text, fe.rom_message);
    EXPECT_NE(fe.rom_message[0], 0);
}

TEST_F(Actions, ResettingSettingsAndControls)
{
    // The dummy driver and a hidden window give the reset a real audio device to open again and a
    // real window to resize, without needing a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_VIDEO), 0) << SDL_GetError();
    fe.window = SDL_CreateWindow("t", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(fe.window, nullptr);
    host_editions();
    load_rom();
    const std::string rom = fe.rom_path;
    // From here to the current slot come values that belong to the player's files and progress and
    // must survive the reset; the settings and bindings after them must not.
    std::snprintf(fe.edition_rom_path[1], sizeof fe.edition_rom_path[1], "/roms/b.rom");
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "/roms/");
    fe.edition_last_played[0] = 1700000000;
    fe.current_slot = 6;
    fe.settings.window_scale = 4;
    fe.settings.rotation = 1;
    fe.settings.volume = 3;
    fe.settings.deadzone = 70;
    fe.settings.menu_combo = 2;
    fe.settings.p_controller[0] = 1;
    fe.input_bindings[0] = {1, 2, 3};
    fe.hotkey_bindings[0] = {4, 5, 6};
    // The defaults are found by running the reset itself and then putting fe.settings back, so the
    // test does not repeat their values.
    fe_settings defaults{};
    {
        const fe_settings kept = fe.settings;
        settings_reset_defaults();
        defaults = fe.settings;
        fe.settings = kept;
    }

    // On a 1024 x 768 desktop the default 3x does not fit; 2x does.
    fe_seams.desktop_mode = [](int, SDL_DisplayMode* m) {
        *m = SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, 1024, 768, 60, nullptr};
        return 0;
    };
    yes({screen_main_menu, screen_extras}, CONFIRM_RESET_SETTINGS, 0);
    EXPECT_STREQ(fe.toast_text, "All settings restored");
    EXPECT_EQ(stack(), (std::vector<int32_t>{screen_main_menu, screen_extras}));
    EXPECT_EQ(fe.rom_path, rom);
    EXPECT_STREQ(fe.edition_rom_path[1], "/roms/b.rom");
    EXPECT_STREQ(fe.browse_dir, "/roms/");
    EXPECT_EQ(fe.edition_last_played[0], 1700000000);
    EXPECT_EQ(fe.current_slot, 6);
    EXPECT_EQ(fe.settings.volume, defaults.volume);
    EXPECT_EQ(fe.settings.rotation, defaults.rotation);
    EXPECT_EQ(fe.input_bindings[0].key, test_adapter_editions()[0].inputs[0].key);
    EXPECT_EQ(fe.hotkey_bindings[0].pad, -1);
    EXPECT_EQ(fe.gamma_lut_dirty, 1);
    int w = 0, h = 0;
    SDL_GetWindowSize(fe.window, &w, &h);
    // The scale is the one setting that does not simply take its default: it is lowered to what
    // the desktop allows, and the window's real size has to agree with it.
    EXPECT_EQ(fe.settings.window_scale, 2);
    const window_size expected = fe_window_size(240, 4.0 / 3.0, 2, defaults.rotation);
    EXPECT_EQ(w, expected.w);
    EXPECT_EQ(h, expected.h);
    // ASSERT, as the status query on the next line needs an open device.
    ASSERT_NE(fe.audio_device, 0u) << "the audio was opened again";
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe.audio_device), SDL_AUDIO_PAUSED);
    const std::string ini = read_text(at("settings.ini"));
    EXPECT_NE(ini.find(rom), std::string::npos);
    EXPECT_NE(ini.find("/roms/"), std::string::npos);

    // 8: bindings, deadzone and menu_combo only.
    fe.settings.volume = 3;
    fe.settings.deadzone = 70;
    fe.settings.menu_combo = 2;
    fe.settings.p_controller[0] = 1;
    fe.input_bindings[0] = {1, 2, 3};
    // Removed so that its presence afterwards shows that this action wrote the settings.
    std::filesystem::remove(at("settings.ini"));
    yes({screen_main_menu, screen_controls}, CONFIRM_DEFAULT_CONTROLS, 0);
    EXPECT_STREQ(fe.toast_text, "Default controls restored");
    EXPECT_EQ(fe.settings.deadzone, 30);
    EXPECT_EQ(fe.settings.menu_combo, 0);
    EXPECT_EQ(fe.settings.p_controller[0], 1);
    EXPECT_EQ(fe.settings.volume, 3);
    EXPECT_EQ(fe.input_bindings[0].key, test_adapter_editions()[0].inputs[0].key);
    EXPECT_TRUE(std::filesystem::exists(at("settings.ini")));
}

TEST_F(Actions, ResettingSettingsDuringAGameStopsItsRewind)
{
    start_game();
    fe.settings.rewind = 1;
    // The ring is set up after the setting is turned on, so that the captures below are kept; the
    // asserts confirm that there is a history to lose.
    rewind_ring_reset();
    for (int i = 0; i < 3; i++)
        rewind_capture();
    ASSERT_TRUE(rewind_active());
    ASSERT_EQ(fe.rewind.count, 3);

    yes({screen_pause, screen_extras}, CONFIRM_RESET_SETTINGS, 0);
    EXPECT_EQ(fe.settings.rewind, 0);
    EXPECT_FALSE(rewind_active()) << "the history is dropped and no more is kept";
    EXPECT_EQ(fe.rewind.count, 0);
    EXPECT_TRUE(called("rewind_reset"));
    // A capture after the reset must add nothing. This tells a rewind that was turned off from one
    // that was only emptied.
    rewind_capture();
    EXPECT_EQ(fe.rewind.count, 0);
}

// Tests the save and load screens with a game already running. The rows come from the slot index
// in fe.slots, so files written behind its back count only after slot_index_refresh() or once
// slot_index_stale makes the next frame read them.
class Slots : public Actions {
protected:
    void SetUp() override
    {
        Actions::SetUp();
        start_game();
    }
    // A file the reader refuses.
    void write_unusable(int32_t slot) { write_text(slot_file(slot), "not a state"); }
    // Refreshes the index, builds the rows and returns each as one string, its label and value
    // joined by " = ", with "(grey)" after a row that cannot be chosen.
    std::vector<std::string> rows_of(int32_t save)
    {
        slot_index_refresh();
        menu_rows rows;
        slot_rows(save, &rows);
        return words(rows);
    }
};

TEST_F(Slots, RowsValuesAndTheCurrentMark)
{
    const char* saved_tz = std::getenv("TZ");
    // Copied, because the pointer from getenv may no longer hold once setenv changes the variable.
    const std::string tz = saved_tz ? saved_tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    slot_save(2);
    write_unusable(3);
    slot_save(0);
    fe.current_slot = 2;
    slot_index_refresh();
    char when[32];
    slot_time_text(fe.slots[2].saved_time, when, sizeof when);
    const std::string t = when;
    // The save screen has no autosave row, so row i stands for slot i + 1. None of its rows is
    // grey: an empty or unusable slot can still be written.
    std::vector<std::string> save = {"Slot 1 = Empty", "Slot 2  * = " + t, "Slot 3 = Unusable"};
    for (int i = 4; i <= 10; i++)
        save.push_back("Slot " + std::to_string(i) + " = Empty");
    EXPECT_EQ(rows_of(1), save);
    // The load screen starts with the autosave, so here the row number is the slot number. Slots
    // without a usable state are grey.
    std::vector<std::string> load = {"Autosave = " + t, "Slot 1 = Empty (grey)", "Slot 2  * = " + t,
                                     "Slot 3 = Unusable (grey)"};
    for (int i = 4; i <= 10; i++)
        load.push_back("Slot " + std::to_string(i) + " = Empty (grey)");
    EXPECT_EQ(rows_of(0), load);
    menu_rows rows;
    slot_rows(0, &rows);
    // Row 3 is the unusable slot, whose description gives the reader's reason; the usable slot 2
    // has none.
    EXPECT_EQ(rows.row[3].description, std::string(fe.slots[3].message));
    EXPECT_NE(rows.row[3].description[0], 0);
    EXPECT_EQ(rows.row[2].description[0], 0);

    fe.slots[2].saved_time = INT64_MAX;  // a time local time cannot take
    // slot_rows is called directly, not through rows_of, whose refresh could replace the time just
    // set. Row 1 of the save screen is slot 2.
    slot_rows(1, &rows);
    EXPECT_STREQ(rows.row[1].value, "?");
    // Puts the zone back for the tests that follow, and removes the variable if it was not set
    // before, which is not the same as setting it to an empty string.
    if (saved_tz)
        setenv("TZ", tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(Slots, SavingAsksOnlyOverAUsedSlot)
{
    show({screen_pause, screen_save_state});
    fe.menu.cursor[screen_save_state] = 3;  // slot 4, empty
    fe.slot_index_stale = 1;
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_TRUE(std::filesystem::exists(slot_file(4)));
    EXPECT_EQ(fe.current_slot, 4);
    EXPECT_EQ(fe.menu_active, 0) << "resumed over the pause screen";

    write_unusable(6);
    // Slot 4 was filled just above and slot 6 holds an unusable file. Both count as used, so both
    // need the question; for slot 6 the word from its row stands where the time would be.
    for (int32_t slot : {4, 6}) {
        show({screen_pause, screen_save_state});
        fe.menu.cursor[screen_save_state] = slot - 1;
        fe.slot_index_stale = 1;
        push_key(SDL_SCANCODE_RETURN);
        pass();
        EXPECT_EQ(menu_top(), screen_confirm);
        EXPECT_EQ(fe.confirm_action, CONFIRM_OVERWRITE_SLOT);
        EXPECT_EQ(fe.confirm_value, slot);
        char when[32];
        slot_time_text(fe.slots[4].saved_time, when, sizeof when);
        // Slot 4 is the current slot: its row's mark stays out of the question.
        const std::string expected =
            slot == 4 ? "Overwrite Slot 4 (saved " + std::string(when) + ")?" : "Overwrite Slot 6 (saved Unusable)?";
        EXPECT_EQ(std::string(fe.confirm_text), expected);
    }

    // From the main menu an empty slot saves and the menu stays.
    show({screen_main_menu, screen_save_state});
    // Row 7 is slot 8, still empty, so no question comes and the file is written at once.
    fe.menu.cursor[screen_save_state] = 7;
    fe.slot_index_stale = 1;
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_TRUE(std::filesystem::exists(slot_file(8)));
    EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
    EXPECT_EQ(fe.menu_active, 1);

    show({screen_main_menu, screen_save_state});
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
}

TEST_F(Slots, LoadingAsksWhileAGameRuns)
{
    slot_save(3);
    slot_save(0);
    fe.current_slot = 3;
    show({screen_pause, screen_load_state});
    fe.slot_index_stale = 1;
    // The autosave takes row 0 on this screen, so row 3 is slot 3.
    fe.menu.cursor[screen_load_state] = 3;
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_LOAD_SLOT);
    EXPECT_EQ(fe.confirm_value, 3);
    EXPECT_STREQ(fe.confirm_text, "Load Slot 3? Unsaved progress will be lost.") << "without the current slot's mark";

    // Without a game: at once, and the autosave never becomes current.
    fe_end_game(0);
    // Slot 1 is neither row's slot: after the autosave it must still be current, after row 3 slot
    // 3 must be.
    fe.current_slot = 1;
    for (int32_t row : {0, 3}) {
        show({screen_main_menu, screen_load_state});
        fe.slot_index_stale = 1;
        fe.menu.cursor[screen_load_state] = row;
        test_adapter_clear_calls();
        push_key(SDL_SCANCODE_RETURN);
        pass();
        EXPECT_TRUE(called("load_state"));
        EXPECT_EQ(fe.running, 1);
        EXPECT_EQ(fe.menu_active, 0);
        EXPECT_EQ(fe.current_slot, row == 0 ? 1 : 3);
        // Ends the loaded game; otherwise the next row would be met with the question about lost
        // progress.
        fe_end_game(0);
    }

    // An empty row cannot be loaded.
    show({screen_main_menu, screen_load_state});
    fe.slot_index_stale = 1;
    // Row 5 is slot 5, never saved here. Accepting it must neither call the adapter nor leave the
    // screen.
    fe.menu.cursor[screen_load_state] = 5;
    test_adapter_clear_calls();
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_FALSE(called("load_state"));
    EXPECT_EQ(stack(), (std::vector<int32_t>{screen_main_menu, screen_load_state}));
}

TEST_F(Slots, ClearRequestOnlyOnAnExistingUserSlot)
{
    slot_save(0);
    slot_save(2);
    struct case_ {
        int32_t screen, cursor;
        bool asks;
        int32_t slot;
    } const cases[] = {
        {screen_load_state, 0, false, 0},  // the autosave
        {screen_load_state, 1, false, 1},  // empty
        {screen_load_state, 2, true, 2},  {screen_save_state, 1, true, 2}, {screen_save_state, 0, false, 1},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " row " + std::to_string(c.cursor));
        show({screen_main_menu, c.screen});
        fe.slot_index_stale = 1;
        fe.menu.cursor[c.screen] = c.cursor;
        push_key(SDL_SCANCODE_DELETE);
        pass();
        EXPECT_EQ(menu_top() == screen_confirm, c.asks);
        if (c.asks) {
            EXPECT_EQ(fe.confirm_action, CONFIRM_DELETE_SLOT);
            EXPECT_EQ(fe.confirm_value, c.slot);
            EXPECT_EQ(std::string(fe.confirm_text), "Delete slot " + std::to_string(c.slot) + "?");
        }
    }
}

TEST_F(Slots, PreviewBoxAndPlaceholder)
{
    fe.settings.rotation = 0;
    // Upright, the box is limited by its width: 555 gives a 4:3 height of 416.25, cut to 416. Its
    // right edge is at 1220, 60 from the screen's edge.
    SDL_Rect box = slot_preview_box();
    EXPECT_EQ(box.x, 665);
    EXPECT_EQ(box.y, 150);
    EXPECT_EQ(box.w, 555);
    EXPECT_EQ(box.h, 416);
    fe.settings.rotation = 3;
    box = slot_preview_box();
    // Turned on its side, the height is the limit: 760 less 150 above and 160 below is 450, and
    // three quarters of that is 337.5, cut to 337.
    EXPECT_EQ(box.h, 760 - 150 - 160);
    EXPECT_EQ(box.w, int32_t(450 * 0.75));
    EXPECT_GT(box.h, box.w);
    fe.settings.rotation = 0;

    // An empty slot: the placeholder fill; a usable one without its
    // thumbnail texture: the placeholder too.
    slot_save(1);
    show({screen_main_menu, screen_load_state});
    fe.slot_index_stale = 1;
    fe.menu.cursor[screen_load_state] = 2;
    pass();
    box = slot_preview_box();
    // One point 10 inside the box for its fill and one 4 to the left of it, where a different
    // colour is expected.
    EXPECT_TRUE(near(pixel(box.x + 10, box.y + 10), argb(0xFF120C0A))) << std::hex << pixel(box.x + 10, box.y + 10);
    EXPECT_TRUE(near(pixel(box.x - 4, box.y + 10), argb(0xFF2E221E))) << std::hex << pixel(box.x - 4, box.y + 10);
    // Row 1 is slot 1, saved above. Its thumbnail's colour must now replace the placeholder at the
    // same point.
    fe.menu.cursor[screen_load_state] = 1;
    pass();
    ASSERT_NE(fe.slots[1].thumbnail, nullptr);
    EXPECT_TRUE(near(pixel(box.x + 10, box.y + 10), 0xFF123456, 8)) << std::hex << pixel(box.x + 10, box.y + 10);
    SDL_DestroyTexture(fe.slots[1].thumbnail);
    // Cleared together with the texture, so that nothing later draws or destroys a dead one.
    fe.slots[1].thumbnail = nullptr;
    // Wipes the thumbnail drawn before, so the placeholder's colour can only come from the render
    // that follows.
    clear(0xFF000000);
    fe_render();
    EXPECT_TRUE(near(pixel(box.x + 10, box.y + 10), argb(0xFF120C0A))) << std::hex << pixel(box.x + 10, box.y + 10);
    EXPECT_GT(pixels_unlike(argb(0xFF120C0A), box.x, box.y + box.h + 20, 300, 20), 0) << "the time line";
}

}  // namespace
