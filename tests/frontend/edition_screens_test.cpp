// The editions' ROM status, Select Version with its detail panel, and ROM
// Configuration, on the test set (its third edition not playable).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/game/game_life.h"
#include "frontend/screens/edition_screens.h"
#include "frontend/screens/rom_browser.h"
#include "frontend/game/rom_status.h"
#include "menu_fixture.h"

namespace {

// Fixture for the tests below, which all work on the global fe: a test sets ROM paths and flags,
// calls rom_status_update() to recompute the statuses, or show() and activate() to drive a menu,
// then reads the outcome back from fe. Edition 0 starts as the current one, and edition 2 is
// configured as not playable.
class EditionScreens : public menu_test {
protected:
    void SetUp() override
    {
        menu_test::SetUp();
        test_adapter_config config;
        config.not_playable_edition = 2;
        test_adapter_configure(config);
        fe.set = test_adapter_set();
        fe.edition = 0;
        // A copy of the set's first adapter; fe.adapter points at this copy, not into the set.
        fe.working_adapter = fe.set->adapters[0];
        fe.adapter = &fe.working_adapter;
        use_data_folder();
        // fe keeps raw pointers into these two vectors, so they must not be resized once the
        // pointers are handed over below.
        frame.assign(size_t(fe.adapter->width * fe.adapter->height), 0);
        graded.assign(frame.size(), 0);
        fe.frame_xrgb = frame.data();
        fe.frame_graded = graded.data();
        rom_a = at("a.rom");
        rom_b = at("b.rom");
        // A fatal failure here makes gtest skip the test body, so no test runs without its two ROM
        // sets.
        ASSERT_TRUE(test_adapter_write_rom(rom_a, "test_a"));
        ASSERT_TRUE(test_adapter_write_rom(rom_b, "test_b"));
    }
    void TearDown() override
    {
        // Some tests end with the browser still open. This also runs after tests that never opened
        // it.
        rom_browser_free();
        menu_test::TearDown();
    }

    // Replaces the whole menu stack, the last id becoming the top screen. Cursor and scroll
    // positions are left alone, so a screen shown again keeps the row it had.
    static void show(std::initializer_list<int32_t> ids)
    {
        fe.menu_active = 1;
        fe.menu.depth = 0;
        for (int32_t id : ids)
            fe.menu.ids[fe.menu.depth++] = id;
    }
    // Accept on item n of the top screen.
    static void activate(int32_t n)
    {
        // Cursors are kept per screen id, so the row is set for whichever screen is on top before
        // the key is handled.
        fe.menu.cursor[menu_top()] = n;
        push_key(SDL_SCANCODE_RETURN);
        pass();
    }
    static int check_rom_calls()
    {
        int n = 0;
        // rfind with position 0 matches only at the start of the string, and each match adds 1.
        // The trailing space keeps calls with a longer name out of the count.
        for (const std::string& c : test_adapter_calls())
            n += c.rfind("check_rom ", 0) == 0;
        return n;
    }
    // For the current edition the path goes to fe.rom_path too, because rom_status_update() makes
    // that edition's entry follow rom_path and would otherwise replace the new value. Set
    // fe.edition before calling this.
    static void set_path(int e, const std::string& path)
    {
        std::snprintf(fe.edition_rom_path[e], PATH_CAPACITY, "%s", path.c_str());
        if (e == fe.edition)
            std::snprintf(fe.rom_path, PATH_CAPACITY, "%s", path.c_str());
    }

    std::vector<uint32_t> frame, graded;
    std::string rom_a, rom_b;
};

// A ROM file is checked only when the answer is still open: an edition that is not playable, has
// no path, or is current with its ROM loaded costs no check_rom call.
TEST_F(EditionScreens, StatusOfEachEditionAndItsCheckRomCalls)
{
    const struct {
        const char* name;
        int edition;         // the one looked at
        const char* path;    // its ROM path ("a" and "b" the good sets, "bad" another file)
        int current_loaded;  // edition 0 is current; 1 when its ROM is loaded
        int status;
        const char* text;  // the status text, or its start
        int calls;         // check_rom calls for that edition
    } cases[] = {
        {"not playable, path set", 2, "a", 0, rom_status_not_playable, "Not playable in tests", 0},
        {"not playable, no path", 2, "", 0, rom_status_not_playable, "Not playable in tests", 0},
        {"no path", 1, "", 0, rom_status_not_set, "No ROM set configured (expected test_b.rom).", 0},
        {"current, loaded", 0, "bad", 1, rom_status_ready, "", 0},
        {"current, not loaded", 0, "a", 0, rom_status_ready, "", 1},
        {"current, not loaded, wrong set", 0, "b", 0, rom_status_not_usable, "", 1},
        {"other, good", 1, "b", 1, rom_status_ready, "", 1},
        {"other, wrong set", 1, "a", 1, rom_status_not_usable, "", 1},
    };
    // Exists but is no ROM set. The "current, loaded" row still expects ready with it, since a
    // loaded ROM is not checked again.
    write_text(at("bad"), "nothing");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With every path emptied first, only the edition looked at can cause calls, so the total
        // must equal its own count.
        for (int e = 0; e < 3; e++)
            set_path(e, "");
        // Comparing with std::string compares the characters, not the pointers. Any text other
        // than "", "a" and "b" ends up as the bad file.
        const std::string path = !c.path[0]                   ? ""
                                 : c.path == std::string("a") ? rom_a
                                 : c.path == std::string("b") ? rom_b
                                                              : at("bad");
        set_path(c.edition, path);
        fe.rom_loaded = c.current_loaded;
        // Leftover text that the update must overwrite, which gives the rows expecting an empty
        // text their meaning.
        std::snprintf(fe.edition_status_text[c.edition], ROM_STATUS_TEXT_SIZE, "stale");
        test_adapter_clear_calls();
        rom_status_update();
        EXPECT_EQ(fe.edition_status[c.edition], c.status);
        // This text contains the temporary path, so it is built here rather than in the table:
        // rom_a on edition 1 gives the path of a.rom followed by " is not a ROM set of test_b".
        if (c.status == rom_status_not_usable)
            EXPECT_EQ(std::string(fe.edition_status_text[c.edition]),
                      path + " is not a ROM set of " + fe.set->adapters[c.edition].id);
        else
            EXPECT_STREQ(fe.edition_status_text[c.edition], c.text);
        int calls = 0;
        const std::string prefix = std::string("check_rom ") + fe.set->adapters[c.edition].id + " ";
        for (const std::string& call : test_adapter_calls())
            calls += call.rfind(prefix, 0) == 0;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(check_rom_calls(), c.calls);  // the others have no path
    }
    // The current edition's entry follows rom_path first.
    set_path(0, "");
    // Written directly instead of through set_path(), so that edition_rom_path[0] is still empty
    // and can only be filled by the update.
    std::snprintf(fe.rom_path, PATH_CAPACITY, "%s", rom_a.c_str());
    fe.rom_loaded = 0;
    rom_status_update();
    EXPECT_EQ(std::string(fe.edition_rom_path[0]), rom_a);
    EXPECT_EQ(fe.edition_status[0], rom_status_ready);
}

TEST_F(EditionScreens, SelectVersionValuesAndDescriptions)
{
    set_path(0, rom_a);
    set_path(1, rom_a);  // the wrong set for edition 1
    fe.rom_loaded = 1;
    rom_status_update();
    char text[SELECT_VERSION_DESCRIPTION_SIZE];
    EXPECT_STREQ(select_version_value(0), "selected");
    EXPECT_STREQ(select_version_value(1), "ROM not usable");
    EXPECT_STREQ(select_version_value(2), "not playable");
    select_version_description(0, text);
    // The subtitle and two spaces come before the path of a ready edition or the status text of an
    // unusable one. The edition that is not playable shows its subtitle alone.
    EXPECT_EQ(std::string(text), "Test subtitle:  " + rom_a);
    select_version_description(1, text);
    EXPECT_EQ(std::string(text), "Test subtitle:  " + rom_a + " is not a ROM set of test_b");
    select_version_description(2, text);
    EXPECT_STREQ(text, "Test subtitle");

    fe.rom_loaded = 0;
    set_path(1, rom_b);
    rom_status_update();
    EXPECT_STREQ(select_version_value(0), "selected - no ROM");
    EXPECT_STREQ(select_version_value(1), "ready");
    set_path(1, "");
    rom_status_update();
    EXPECT_STREQ(select_version_value(1), "ROM not set");
    // Without a subtitle the separating spaces go as well, leaving just the status text.
    test_adapter_editions()[1].subtitle = nullptr;
    select_version_description(1, text);
    EXPECT_STREQ(text, "No ROM set configured (expected test_b.rom).");

    // The current edition not playable shows that, not "selected".
    fe.edition = 2;
    rom_status_update();
    EXPECT_STREQ(select_version_value(2), "not playable");
}

TEST_F(EditionScreens, SelectVersionActivationOrder)
{
    set_path(0, rom_a);
    set_path(1, rom_b);
    rom_status_update();

    // Not playable: only the toast, also on the current row.
    for (int current : {0, 2}) {
        SCOPED_TRACE(current);
        fe.edition = current;
        show({screen_main_menu, screen_edition_choice});
        activate(2);
        // The depth stays 2: the screen is neither closed, as the current row would do, nor
        // covered by another.
        EXPECT_EQ(fe.menu.depth, 2);
        EXPECT_STREQ(fe.toast_text, "Test Edition C is not playable yet");
    }
    fe.edition = 0;

    // The current row pops.
    show({screen_main_menu, screen_edition_choice});
    activate(0);
    EXPECT_EQ(fe.menu.depth, 1);

    // A ready edition while a game runs: the question, worded by autosave_menu.
    fe.running = 1;
    // The setting changes only the wording; the action and the target edition in confirm_value are
    // the same both times.
    for (int autosave : {1, 0}) {
        fe.settings.autosave_menu = autosave;
        show({screen_pause, screen_edition_choice});
        activate(1);
        ASSERT_EQ(menu_top(), screen_confirm);
        EXPECT_EQ(fe.confirm_action, CONFIRM_SWITCH_EDITION);
        EXPECT_EQ(fe.confirm_value, 1);
        EXPECT_STREQ(fe.confirm_text, autosave
                                          ? "Switch to Test Edition B? This game ends and is autosaved first."
                                          : "Switch to Test Edition B? Unsaved progress in this game will be lost.");
    }
    fe.running = 0;

    // No game: the switch, then the main menu alone at its top.
    show({screen_main_menu, screen_edition_choice});
    // Non-zero positions, so that the zeros expected below must come from the switch.
    fe.menu.cursor[screen_main_menu] = 4;
    fe.menu.scroll[screen_main_menu] = 2;
    activate(1);
    EXPECT_EQ(fe.edition, 1);
    EXPECT_STREQ(fe.adapter->id, "test_b");
    EXPECT_EQ(fe.menu.depth, 1);
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
    EXPECT_EQ(fe.menu.cursor[screen_main_menu], 0);
    EXPECT_EQ(fe.menu.scroll[screen_main_menu], 0);

    // Not set or not usable: the browser for that edition.
    for (const char* path : {"", "bad"}) {
        SCOPED_TRACE(path);
        // Edition 1 is current since the switch above, so row 0 is now another edition and Accept
        // does not simply pop. For the same reason set_path() leaves fe.rom_path untouched here.
        set_path(0, path[0] ? at(path) : "");
        rom_status_update();
        show({screen_main_menu, screen_edition_choice});
        // Preset to the other edition, so the 0 expected below has to be written by the
        // activation.
        fe.rom_target_edition = 1;
        activate(0);
        EXPECT_EQ(menu_top(), screen_rom_browser);
        EXPECT_EQ(fe.rom_target_edition, 0);
        EXPECT_STREQ(fe.toast_text, "Pick the ROM set for Test Edition A");
        rom_browser_free();
    }
}

TEST_F(EditionScreens, SaveStateFirstOnlyWhileAGameRunsWithoutAPanel)
{
    set_path(0, rom_a);
    fe.rom_loaded = 1;
    rom_status_update();
    show({screen_pause, screen_edition_choice});
    fe.feature_enabled[feature_save_states] = 1;
    // The extra row comes after the three editions: 3 items without a game, 4 with one. The loop
    // ends with running at 1, which the rest of the test relies on.
    for (int running : {0, 1}) {
        fe.running = running;
        pass();
        EXPECT_EQ(fe.layout.item_count, 3 + running);
    }
    fe.menu.cursor[screen_edition_choice] = 3;
    // Drawing a panel loads the profiles and sets this flag, and the passes above had the cursor
    // elsewhere. Cleared here, it shows whether the save row draws a panel.
    fe.edition_profiles_loaded = 0;
    pass();
    EXPECT_EQ(fe.edition_profiles_loaded, 0);  // no panel drawn
    EXPECT_STREQ(fe.layout.item_description, "Save this game to a slot before switching.");
    fe.slot_index_stale = 0;
    activate(3);
    EXPECT_EQ(menu_top(), screen_save_state);
    EXPECT_EQ(fe.slot_index_stale, 1);

    // The game is still running, so the missing feature alone removes the row.
    fe.feature_enabled[feature_save_states] = 0;
    show({screen_pause, screen_edition_choice});
    pass();
    EXPECT_EQ(fe.layout.item_count, 3);
}

// Only test_a gives its own accent. The lower-case "crimson" of test_b is not matched, and the
// profile for test_c carries another id, so both show the same fallback colour.
TEST_F(EditionScreens, PanelAccentFromTheEditionsOwnProfile)
{
    std::filesystem::create_directory(at("profiles"));
    write_text(at("profiles/test_a.json"), R"({"id": "test_a", "theme": {"accent": "Crimson"}})");
    write_text(at("profiles/test_b.json"), R"({"id": "test_b", "theme": {"accent": "crimson"}})");
    write_text(at("profiles/test_c.json"), R"({"id": "other", "theme": {"accent": "Crimson"}})");
    rom_status_update();
    fe.settings.accent = 3;  // Jade: plays no part in the panel
    // One sample point inside the accent bar, at x 740 and y 152.
    const int bar_x = 1280 / 2 + 100, bar_y = 150 + 2;
    const struct {
        int edition;
        uint32_t argb;  // the panel's accent bar
    } cases[] = {{0, 0xFFEC4858}, {1, 0xFF409CFF}, {2, 0xFF409CFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        show({screen_main_menu, screen_edition_choice});
        fe.menu.cursor[screen_edition_choice] = c.edition;
        // Wipes the previous case's drawing, so an old bar cannot satisfy the check.
        clear(0xFF000000);
        pass();
        EXPECT_TRUE(near(pixel(bar_x, bar_y), c.argb)) << std::hex << pixel(bar_x, bar_y);
    }
    EXPECT_EQ(fe.edition_profiles_loaded, 1);
    EXPECT_EQ(fe.edition_profiles[0].loaded, 1);
    EXPECT_EQ(fe.edition_profiles[2].loaded, 0);  // names another game: cleared
    // Loaded once a run: a profile written later is not read.
    write_text(at("profiles/test_a.json"), R"({"id": "test_a", "theme": {"accent": "Jade"}})");
    fe.menu.cursor[screen_edition_choice] = 0;
    pass();
    EXPECT_STREQ(fe.edition_profiles[0].accent, "Crimson");
}

TEST_F(EditionScreens, RomConfigurationValuesAndActivation)
{
    set_path(0, rom_a);
    set_path(1, rom_a);  // wrong for edition 1
    rom_status_update();
    char value[ROM_CONFIG_VALUE_SIZE];
    rom_config_value(0, value);
    // Just the file name is shown, without its folder.
    EXPECT_STREQ(value, "a.rom");
    rom_config_value(1, value);
    EXPECT_STREQ(value, "a.rom  (not usable)");
    rom_config_value(2, value);
    EXPECT_STREQ(value, "not playable");
    set_path(1, "");
    rom_status_update();
    rom_config_value(1, value);
    EXPECT_STREQ(value, "not set");

    show({screen_main_menu, screen_rom_config});
    activate(2);
    EXPECT_EQ(menu_top(), screen_rom_config);
    EXPECT_STREQ(fe.toast_text, "Test Edition C is not playable yet");
    // Emptied so that the last check proves this screen opens the browser without a toast, unlike
    // Select Version.
    fe.toast_text[0] = 0;
    activate(1);
    EXPECT_EQ(menu_top(), screen_rom_browser);
    EXPECT_EQ(fe.rom_target_edition, 1);
    EXPECT_STREQ(fe.toast_text, "");
}

TEST_F(EditionScreens, RomConfigurationAfterPickingAFileInTheBrowser)
{
    struct case_ {
        int32_t edition;
        // Refers to the fixture's own strings, which outlive the table.
        const std::string& rom;
    } const cases[] = {{0, rom_a}, {1, rom_b}};  // the current edition, another one
    for (const case_& c : cases) {
        SCOPED_TRACE(c.edition);
        set_path(0, "");
        set_path(1, "");
        fe.rom_loaded = 0;
        rom_status_update();
        // Stops the test unless the edition starts out unset; otherwise the ready status below
        // would prove nothing.
        ASSERT_EQ(fe.edition_status[c.edition], rom_status_not_set);
        // The browser is only placed on the stack, and the file is handed to rom_open_file()
        // directly instead of being picked with keys.
        show({screen_main_menu, screen_rom_config, screen_rom_browser});
        fe.rom_target_edition = c.edition;
        rom_open_file(c.rom.c_str());
        // The pick closes the browser, and the status is already fresh although the test does not
        // call rom_status_update() again.
        EXPECT_EQ(menu_top(), screen_rom_config);
        EXPECT_EQ(fe.edition_status[c.edition], rom_status_ready);
        EXPECT_STREQ(fe.edition_status_text[c.edition], "");
        EXPECT_STREQ(fe.edition_rom_path[c.edition], c.rom.c_str());
    }
}

}  // namespace
