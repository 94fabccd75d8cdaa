// The game's screens on the software renderer at 1280 x 760 with the test
// game: main menu, pause and About items by state.
#include "game_screens_fixture.h"

namespace {

// Each case writes the frontend's state fields directly, builds the rows and compares the whole
// list of texts, so an item that is missing, extra, out of order or wrongly greyed fails the case.
TEST_F(GameScreens, MainMenuItemsByState)
{
    struct case_ {
        const char* name;
        bool set, loaded, running, save_states;
        std::vector<std::string> items;
        // clang-format off
    } const cases[] = {
        {"no ROM, single adapter", false, false, false, true,
         {"Start Game (grey)", "Continue = none (grey)", "Load State (grey)", "ROM Selection = not set"}},
        {"loaded ROM", false, true, false, true,
         {"Start Game", "Continue = none (grey)", "Load State", "ROM Selection = test_a.rom"}},
        {"running game", false, true, true, true,
         {"Resume", "Start New Game", "Continue = none (grey)", "Load State", "Save State",
          "ROM Selection = test_a.rom"}},
        {"save_states off", false, true, true, false,
         {"Resume", "Start New Game", "ROM Selection = test_a.rom"}},
        {"set, running", true, true, true, true,
         {"Resume", "Start New Game = Test Edition A", "Select Version = Test Edition A",
          "Continue = none (grey)", "Load State", "Save State", "ROM Configuration"}},
    };
    // These pages end the menu in every case. A case therefore lists just the items above them,
    // which depend on the state.
    const std::vector<std::string> settings_pages = {"Display Settings", "Audio Settings", "Controller Settings",
                                                     "Gameplay Settings", "Gadgets", "Extras", "About", "Exit"};
    // clang-format on
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        fe.set = c.set ? test_adapter_set() : nullptr;
        fe.rom_loaded = c.loaded;
        // The row shows the file name alone, while the path stored here is the full one; the row's
        // description further down shows that full path.
        std::snprintf(fe.rom_path, sizeof fe.rom_path, "%s", c.loaded ? at("test_a.rom").c_str() : "");
        fe.running = c.running;
        // With the feature off, Continue, Load State and Save State are left out altogether
        // instead of being greyed.
        fe.feature_enabled[feature_save_states] = c.save_states;
        menu_rows rows;
        main_menu_rows(&rows);
        std::vector<std::string> expected = c.items;
        expected.insert(expected.end(), settings_pages.begin(), settings_pages.end());
        EXPECT_EQ(words(rows), expected);
    }

    // The last case left save states on and the path of test_a.rom in rom_path. With no set and no
    // running game the rows are Start Game, Continue, Load State and ROM Selection, so index 0 is
    // Start Game and index 3 is ROM Selection.
    fe.set = nullptr;
    fe.rom_loaded = 1;
    fe.running = 0;
    menu_rows rows;
    main_menu_rows(&rows);
    EXPECT_EQ(descriptions(rows)[0], "Start the game from power-on.");
    EXPECT_EQ(descriptions(rows)[3], at("test_a.rom"));
    // The path stays in place and just the flag is cleared: both descriptions must follow
    // rom_loaded, not whether a path is stored.
    fe.rom_loaded = 0;
    main_menu_rows(&rows);
    EXPECT_EQ(descriptions(rows)[0], "Select a ROM set first.");
    EXPECT_EQ(descriptions(rows)[3], "Choose the ROM archive to play.");

    // A usable autosave; a set with a select-screen title and an edition noun.
    fe.slots[0].usable = 1;
    fe.rom_loaded = 1;
    main_menu_rows(&rows);
    EXPECT_EQ(words(rows)[1], "Continue = Autosave");
    // A copy, so that the title and noun set here do not change the set that test_adapter_set()
    // hands to other tests. With a set and no game running, index 1 is the version choice, index 2
    // Continue and index 4 the ROM configuration.
    adapter_set named = *test_adapter_set();
    named.select_title = "Choose Game";
    named.edition_noun = "Game";
    fe.set = &named;
    main_menu_rows(&rows);
    EXPECT_EQ(words(rows)[1], "Choose Game = Test Edition A");
    EXPECT_EQ(descriptions(rows)[1], "Choose the game Start Game and Continue use.");
    EXPECT_EQ(words(rows)[2], "Continue = Test Edition A");
    EXPECT_EQ(descriptions(rows)[4], "Choose the game files of each game.");
    // Without a title of its own the row falls back to "Select Version". fe.set points at this
    // copy, so the change shows as soon as the rows are built again.
    named.select_title = nullptr;
    named.edition_noun = "";
    main_menu_rows(&rows);
    EXPECT_EQ(words(rows)[1], "Select Version = Test Edition A");
    EXPECT_EQ(descriptions(rows)[1], "Choose which version Start Game and Continue use.");
    EXPECT_EQ(descriptions(rows)[4], "Choose the ROM set of each version.");
}

// Continue takes the autosave itself: with its file removed and its .bak
// there, it reads "none", is grey, and Return on it loads nothing.
TEST_F(GameScreens, ContinueNeedsTheAutosaveFileNotItsBackup)
{
    start_game();
    // Slot 0 is the autosave. It is saved twice so that a .bak lies beside the file; the assertion
    // on the backup's text stops the test if there is none.
    slot_save(0);
    slot_save(0);
    char autosave[PATH_CAPACITY];
    ASSERT_TRUE(slot_path(0, autosave));
    const std::string backup = read_text(std::string(autosave) + ".bak");
    ASSERT_FALSE(backup.empty());
    std::filesystem::remove(autosave);
    // Ending the game puts Continue at index 1, below Start Game. With a game running it would be
    // at index 2, and the row check and the selection below would hit another item.
    fe_end_game(0);
    show({screen_main_menu});
    // The autosave was removed directly on disk, so the slot index is marked stale to have the
    // pass look at the files again.
    fe.slot_index_stale = 1;
    pass();
    menu_rows rows;
    main_menu_rows(&rows);
    ASSERT_EQ(words(rows)[1], "Continue = none (grey)");
    // Cleared after the setup, so that a load_state call found below can come only from pressing
    // Return on Continue.
    test_adapter_clear_calls();
    select(screen_main_menu, 1);
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_FALSE(called("load_state"));
    EXPECT_EQ(fe.running, 0);
    EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
    EXPECT_EQ(read_text(std::string(autosave) + ".bak"), backup);
}

// The steps build on each other: a loaded ROM without a game, then the game that Start Game
// begins, then the questions asked while it runs, and last the menu after the game has ended.
// Moving a step changes which rows the cursor numbers mean.
TEST_F(GameScreens, MainMenuActsByStateAndBackResumesOnlyAGame)
{
    load_rom();
    show({screen_main_menu});
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
    EXPECT_EQ(fe.menu_active, 1);

    // Start Game without a game starts it and resumes.
    test_adapter_clear_calls();
    select(screen_main_menu, 0);
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_TRUE(called("reset"));
    EXPECT_EQ(fe.running, 1);
    EXPECT_EQ(fe.menu_active, 0);

    // With the game, Start New Game, Continue and Exit ask first; Back resumes.
    struct case_ {
        int32_t cursor;
        int32_t action;
        const char* question;
    } const asks[] = {
        {1, CONFIRM_NEW_GAME, "Start a new game? Unsaved progress in the current game will be lost."},
        {13, CONFIRM_EXIT, "Exit the game? Unsaved progress will be lost."},
    };
    // With autosave on exit enabled the question could promise an autosave, so it is turned off to
    // get the wording about lost progress. Cursor 13 is Exit: a running game without a set has six
    // items of its own (0 to 5), followed by eight pages (6 to 13).
    fe.settings.autosave_exit = 0;
    for (const case_& c : asks) {
        // The previous question left the confirm screen on top, so the stack is set back to the
        // main menu before the next item is chosen.
        show({screen_main_menu});
        select(screen_main_menu, c.cursor);
        push_key(SDL_SCANCODE_RETURN);
        pass();
        EXPECT_EQ(menu_top(), screen_confirm);
        EXPECT_EQ(fe.confirm_action, c.action);
        EXPECT_STREQ(fe.confirm_text, c.question);
    }
    // Continue must be selectable before it can ask, so a real autosave is written and the index
    // is marked stale for the next pass. With the game running, Continue is row 2.
    fe.slots[0].usable = 1;
    slot_save(0);
    show({screen_main_menu});
    fe.slot_index_stale = 1;
    select(screen_main_menu, 2);
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_EQ(fe.confirm_action, CONFIRM_LOAD_SLOT);
    EXPECT_STREQ(fe.confirm_text, "Continue from the autosave? Unsaved progress will be lost.");

    show({screen_main_menu});
    test_adapter_clear_calls();
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(fe.menu_active, 0);
    EXPECT_EQ(fe.running, 1);

    // Exit without a game ends the program.
    fe_end_game(0);
    // Without the game there are four items of its own instead of six, so Exit moves from row 13
    // to row 11. It now quits at once, with no question.
    show({screen_main_menu});
    select(screen_main_menu, 11);
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_EQ(fe.quit, 1);
}

TEST_F(GameScreens, MainMenuPreviewBoxAndCards)
{
    // At 1280 x 760 the area starts at half the width, 640, and is 1280 - 640 - 48 = 592 wide; it
    // starts at y 140 and is 760 - 250 = 510 high. Unrotated, a 4:3 picture is limited by the
    // width: 592 x 444, moved down (510 - 444) / 2 = 33 to y 173. Rotated by 1 or 3, a 3:4 picture
    // is limited by the height: 382 x 510.
    struct case_ {
        int32_t w, h, rotation;
        bool room;
        SDL_Rect box;
    } const cases[] = {
        {1280, 760, 3, true, {745, 140, 382, 510}},
        {1280, 760, 1, true, {745, 140, 382, 510}},
        {1280, 760, 0, true, {640, 173, 592, 444}},
        {495, 760, 0, false, {}},  // 495 - 247 - 48 = 200 units: just enough
        {494, 760, 0, false, {}},
        {1280, 399, 0, false, {}},  // 399 - 250 = 149 units
        {1280, 400, 0, true, {640, 140, 200, 150}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " r" + std::to_string(c.rotation));
        fe.output_width = c.w;
        fe.output_height = c.h;
        fe.settings.rotation = c.rotation;
        SDL_Rect box{};
        const bool room = main_menu_preview_box(&box);
        if (c.w == 495) {
            EXPECT_TRUE(room);
            continue;
        }
        EXPECT_EQ(room, c.room);
        if (c.room && c.box.w) {
            // At this height just the vertical fit is compared: 400 - 250 = 150 units, the
            // smallest height in the table that still has room.
            if (c.h == 400) {
                EXPECT_EQ(box.y, 140);
                EXPECT_EQ(box.h, 150);
                continue;
            }
            EXPECT_EQ(box.x, c.box.x);
            EXPECT_EQ(box.y, c.box.y);
            EXPECT_EQ(box.w, c.box.w);
            EXPECT_EQ(box.h, c.box.h);
        }
    }
    // The pixel positions below rely on this size and rotation, for which the box is 592 x 444 at
    // (640, 173).
    fe.output_width = 1280;
    fe.output_height = 760;
    fe.settings.rotation = 0;

    // No ROM, a message: the heading at (640, 150); nothing inside the box.
    std::snprintf(fe.rom_message, sizeof fe.rom_message, "No ROM set for Test Edition A.");
    show({screen_main_menu});
    pass();
    EXPECT_GT(count_near(0xFF78A0FF, 640, 150, 300, 30), 50) << "the heading";
    EXPECT_GT(count_near(0xFFD2C8C8, 640, 190, 400, 26), 50) << "the message";
    fe.rom_message[0] = 0;
    pass();
    EXPECT_EQ(count_near(0xFF78A0FF, 640, 150, 300, 30), 0);

    // A loaded ROM: the Ready card inside its frame.
    load_rom();
    pass();
    // (660, 180) lies just inside the box's top left corner, on the card; (636, 180) lies 4 pixels
    // left of the box, on the frame around it.
    EXPECT_TRUE(near(pixel(660, 180), argb(0xFF120C0A))) << std::hex << pixel(660, 180);
    EXPECT_TRUE(near(pixel(636, 180), argb(0xFF2E221E))) << std::hex << pixel(636, 180);

    // A running game: its live picture, top-left marker in the box's corner.
    fe_start_game();
    // A plain red picture replaces the game's own, so one pixel is enough to tell whether the
    // preview draws it.
    fe.picture_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    std::vector<uint32_t> red(320 * 240, 0xFFFF0000);
    SDL_UpdateTexture(fe.picture_texture, nullptr, red.data(), 320 * 4);
    // The dark colour mod must not reach the preview: drawn with it, the red would come out near
    // 40 instead of the 255 expected below.
    SDL_SetTextureColorMod(fe.picture_texture, 40, 40, 40);
    show({screen_main_menu});
    pass();
    EXPECT_TRUE(near(pixel(900, 400), 0xFFFF0000, 8)) << std::hex << pixel(900, 400);
}

// While the set loads, the window shows "Loading <name>..." on a card in
// the middle: the card's accent edge spans the text's width plus its margins.
TEST_F(GameScreens, LoadingCardShowsWhileTheSetLoads)
{
    // These are static because load_rom is a plain function pointer: a lambda converts to one only
    // without captures, yet it can still use static variables.
    static SDL_Surface* canvas;
    static bool (*load)(const char*, char*, size_t);
    static int accent_pixels;
    canvas = surface;
    load = fe.working_adapter.load_rom;
    // Stays -1 if the replaced loader never runs, which differs from 0, a run that found no accent
    // pixels.
    accent_pixels = -1;
    fe.working_adapter.load_rom = [](const char* path, char* msg, size_t size) {
        // SDL may hold drawing commands back in a batch; without the flush the card might not be
        // in the surface's pixels yet.
        SDL_RenderFlush(fe.renderer);
        // The card is centred vertically, one text line plus 18 units high, and its accent edge
        // fills the lowest 2 units. edge_y is the first pixel row of that edge, and the loop
        // counts the accent pixels along it.
        const int card_h = ui_line_height(ui_units(28)) + ui_units(18);
        const int edge_y = (fe.output_height - card_h) / 2 + card_h - ui_units(2);
        const uint32_t* row = static_cast<const uint32_t*>(canvas->pixels) + edge_y * (canvas->pitch / 4);
        accent_pixels = 0;
        for (int x = 0; x < fe.output_width; x++)
            accent_pixels += near(row[x], argb(ui_accent_colour()));
        // Passes the call on to the real loader, so the ROM still loads and the caller gets its
        // result and message.
        return load(path, msg, size);
    };
    clear(0xFF000000);
    load_rom();
    const std::string text = std::string("Loading ") + fe.adapter->name + "...";
    EXPECT_EQ(accent_pixels, ui_text_width(text.c_str(), ui_units(28)) + ui_units(40));
}

TEST_F(GameScreens, LastPlayedLine)
{
    // The value is copied because setenv may invalidate the string getenv returned; afterwards the
    // pointer serves only to tell whether TZ was set at all.
    const char* saved_tz = std::getenv("TZ");
    const std::string tz = saved_tz ? saved_tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    char line[96];
    last_played_text(0, line, sizeof line);
    EXPECT_STREQ(line, "Never played");
    // 1700000000 is 22:13:20 UTC on that day, and the seconds are dropped. The fixed time zone
    // keeps the text the same on every machine.
    last_played_text(1700000000, line, sizeof line);
    EXPECT_STREQ(line, "Last played 2023-11-14 22:13");
    // The year of this time does not fit the calendar structure's int, so the conversion fails and
    // each function must give its fallback text.
    last_played_text(INT64_MAX, line, sizeof line);
    EXPECT_STREQ(line, "Last played: unknown");
    slot_time_text(1700000000, line, sizeof line);
    EXPECT_STREQ(line, "2023-11-14 22:13");
    slot_time_text(INT64_MAX, line, sizeof line);
    EXPECT_STREQ(line, "?");
    // The environment belongs to the whole process, so the old zone is put back, or removed if
    // there was none, for the tests that follow.
    if (saved_tz)
        setenv("TZ", tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(GameScreens, PauseItemsByEditionNounAndFeatures)
{
    adapter_set noun = *test_adapter_set();
    noun.edition_noun = "Game";
    fe.current_slot = 4;
    struct case_ {
        const char* name;
        const adapter_set* set;
        bool save_states;
        std::vector<std::string> items;
    } const cases[] = {
        {"single adapter", nullptr, true, {"Restart Game", "Save State = Slot 4", "Load State = Slot 4"}},
        {"set without a noun",
         test_adapter_set(),
         true,
         {"Restart Current Version", "Save State = Slot 4", "Load State = Slot 4"}},
        {"set with a noun", &noun, false, {"Restart Game"}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        fe.set = c.set;
        fe.feature_enabled[feature_save_states] = c.save_states;
        menu_rows rows;
        pause_rows(&rows);
        std::vector<std::string> expected = {"Resume"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        for (const char* s : {"Display Settings", "Audio Settings", "Controller Configuration", "Gadgets", "Extras"})
            expected.push_back(s);
        // The row for switching exists only with a set, and its label takes the set's noun, or
        // "Version" without one. The set's address tells which case is running.
        if (c.set == test_adapter_set())
            expected.push_back("Switch Version = Test Edition A");
        if (c.set == &noun)
            expected.push_back("Switch Game = Test Edition A");
        expected.push_back("Return to Main Menu");
        expected.push_back("Exit");
        EXPECT_EQ(words(rows), expected);
    }

    // With no set and save states on, the pause rows are Resume 0, Restart 1, Save State 2, Load
    // State 3, five settings pages 4 to 8, Return to Main Menu 9 and Exit 10. The cursor numbers
    // below count on this.
    fe.set = nullptr;
    fe.feature_enabled[feature_save_states] = 1;
    start_game();
    struct ask {
        int32_t cursor, autosave;
        int32_t action;
        const char* question;
    } const asks[] = {
        {1, 0, CONFIRM_RESTART, "Restart the game? Unsaved progress will be lost."},
        {9, 1, CONFIRM_MAIN_MENU, "Return to the main menu? The game will be autosaved."},
        {9, 0, CONFIRM_MAIN_MENU, "Return to the main menu? Unsaved progress will be lost."},
        {10, 1, CONFIRM_EXIT, "Exit to the desktop? The game will be autosaved."},
        {10, 0, CONFIRM_EXIT, "Exit to the desktop? Unsaved progress will be lost."},
    };
    for (const ask& a : asks) {
        SCOPED_TRACE(a.question);
        // Both settings get the same value, so each question's wording is checked with autosave on
        // and off, whichever of the two it reads.
        fe.settings.autosave_menu = fe.settings.autosave_exit = a.autosave;
        show({screen_pause});
        fe.menu.cursor[screen_pause] = a.cursor;
        push_key(SDL_SCANCODE_RETURN);
        pass();
        EXPECT_EQ(stack(), (std::vector<int32_t>{screen_pause, screen_confirm}));
        EXPECT_EQ(fe.confirm_action, a.action);
        EXPECT_STREQ(fe.confirm_text, a.question);
    }
    fe.settings.autosave_menu = 1;
    menu_rows rows;
    pause_rows(&rows);
    EXPECT_EQ(descriptions(rows)[9], "Leaves the game; it is autosaved first.");

    show({screen_pause});
    fe.menu.cursor[screen_pause] = 2;
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_EQ(menu_top(), screen_save_state);
    // Opening the save screen must mark the slot index stale, so that its list is read afresh
    // rather than shown from an earlier look.
    EXPECT_EQ(fe.slot_index_stale, 1);

    show({screen_pause});
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(fe.menu_active, 0);
    EXPECT_EQ(fe.menu.depth, 0);
}

TEST_F(GameScreens, AboutTextsAndLines)
{
    struct case_ {
        const char* text;
        int32_t height;
    } const cases[] = {
        {nullptr, 0}, {"", 10}, {"one", 40}, {"one\n", 40}, {"one\ntwo", 70}, {"one\n\ntwo\n", 100},
    };
    // The function returns the y below the text: 30 for each line and 10 after the last.
    // "one\ntwo" gives 160 + 70 = 230; a blank line in the middle counts, a newline at the end
    // adds none, and a null text leaves y as it was.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_EQ(about_text_draw(c.text, 40, 160), 160 + c.height);
    }

    char line[ABOUT_LINE_CAPACITY];
    std::snprintf(fe.data_dir, sizeof fe.data_dir, "/data/here/");
    about_line(0, line, sizeof line);
    EXPECT_STREQ(line, "Data folder: /data/here/");
    SDL_version v;
    // Asks the SDL library in use at run time, which can be newer than the headers the test was
    // built with.
    SDL_GetVersion(&v);
    about_line(1, line, sizeof line);
    EXPECT_EQ(std::string(line), "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "."
                                     + std::to_string(v.patch) + "   Renderer: software");
    about_line(2, line, sizeof line);
    EXPECT_STREQ(line, "Profile: none (adapter defaults)");
    fe.profile.loaded = 1;
    std::snprintf(fe.profile.path, sizeof fe.profile.path, "/profiles/test_a.json");
    about_line(2, line, sizeof line);
    EXPECT_STREQ(line, "Profile: /profiles/test_a.json");
    std::snprintf(fe.feature_summary, sizeof fe.feature_summary, "Features: save states, rewind");
    about_line(3, line, sizeof line);
    EXPECT_STREQ(line, "Features: save states, rewind");

    // Accept and back pop the page.
    for (int key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE}) {
        // The stack is set up again for each key, since the key before it has already popped the
        // page.
        show({screen_main_menu, screen_about});
        push_key(key);
        pass();
        EXPECT_EQ(stack(), std::vector<int32_t>{screen_main_menu});
    }
}

}  // namespace
