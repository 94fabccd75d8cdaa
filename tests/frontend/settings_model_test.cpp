/*
 * Checks how settings travel between settings.ini, the store in memory and the fields of `fe`. A
 * typical test hosts the adapters, writes a file, reads it, changes some fields, writes again and
 * compares the text, the log or the toast. Hosting comes before reading because the editions
 * decide key names, section names and defaults. Values read stay in fe.store, so tests that read
 * several texts in turn clear it in between. The later tests make the file unreadable, unwritable,
 * oversized or a link, and check that the user's data survives and that notices are not repeated.
 */
#include "frontend/settings/settings_model.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/settings/settings_store.h"
#include "frontend/ui/menu_system.h"
#include "frontend_fixture.h"
#include "tests/no_free_descriptors.h"

namespace {

class SettingsModelTest : public frontend_test {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        // Either variable turns the default of fullscreen to 1, so a run on a Steam Deck would
        // otherwise start from other defaults than the tests expect.
        unsetenv("SteamDeck");
        unsetenv("STEAM_DECK");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a variable set by one test would reach
        // the next.
        unsetenv("SteamDeck");
        unsetenv("STEAM_DECK");
        frontend_test::TearDown();
    }
    // Hosts the set, writes settings.ini with the text and reads it.
    void read_with(const std::string& text)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_EQ(host_set(), 0);
        write_text(at("settings.ini"), text);
        settings_read_all();
    }
    static std::string golden(const char* name) { return read_text(std::string(FRONTEND_GOLDEN_DIR) + "/" + name); }
};

TEST_F(SettingsModelTest, FirstFileOfAThreeEditionSetEqualsTheGoldenFile)
{
    ASSERT_EQ(host_set(), 0);
    settings_read_all();
    // Gives the slot a known value, so that the text written does not depend on what the read left
    // there.
    fe.current_slot = 1;
    settings_write_all();
    EXPECT_EQ(read_text(at("settings.ini")), golden("settings_three_editions.ini"));
}

TEST_F(SettingsModelTest, SingleAdapterWritesUiAfterAudioWithAccentZero)
{
    ASSERT_EQ(host_single(), 0);
    settings_read_all();
    EXPECT_EQ(fe.settings.accent, 0);
    fe.current_slot = 1;
    std::snprintf(fe.rom_path, PATH_CAPACITY, "/roms/a.rom");
    settings_write_all();
    std::string text = read_text(at("settings.ini"));
    // A single adapter's keys carry no edition name: `rom` here, against `rom_test_a` in a set. An
    // empty path is still written, as a key with nothing after the equals sign.
    EXPECT_NE(text.find("\n[paths]\nrom = /roms/a.rom\nbrowse_dir = \n\n[display]\n"), std::string::npos);
    size_t audio = text.find("\n[audio]\n"), ui = text.find("\n[ui]\n"), input = text.find("\n[input]\n");
    EXPECT_LT(audio, ui);
    EXPECT_LT(ui, input);
    EXPECT_NE(text.find("\n[ui]\naccent = 0\n"), std::string::npos);
    EXPECT_EQ(text.find("version"), std::string::npos);
}

// The pointer to member lets one loop check any int32_t field of the settings.
struct clamp_case {
    const char* section;
    const char* key;
    const char* value;
    int32_t fe_settings::*field;
    int32_t expected;
};

TEST_F(SettingsModelTest, ReadClampsToRangesAndKeepsUnclampedValues)
{
    // A number outside its range goes to the nearer bound, while text that is no number gives the
    // default: `big` gives a window scale of 3. A number too large for 32 bits is held at the
    // largest value first, so 99999999999 ends at 8 and does not wrap to something small.
    // Hexadecimal is read too, 0x20 being 32. The last four rows are switches that have no range
    // and keep whatever number the file gives.
    const clamp_case cases[] = {
        {"display", "window_scale", "0", &fe_settings::window_scale, 1},
        {"display", "window_scale", "12", &fe_settings::window_scale, 8},
        {"display", "window_scale", "big", &fe_settings::window_scale, 3},
        {"display", "window_scale", "99999999999", &fe_settings::window_scale, 8},
        {"display", "brightness", "10", &fe_settings::brightness, 50},
        {"display", "gamma", "500", &fe_settings::gamma, 200},
        {"display", "mask", "-4", &fe_settings::mask, 0},
        {"display", "border", "7", &fe_settings::border, 2},
        {"display", "rotation", "5", &fe_settings::rotation, 3},
        {"display", "scanlines", "101", &fe_settings::scanlines, 100},
        {"audio", "latency_ms", "15", &fe_settings::latency_ms, 16},
        {"audio", "volume", "0x20", &fe_settings::volume, 32},
        {"ui", "rewind_mb", "1024", &fe_settings::rewind_mb, 512},
        {"ui", "accent", "9", &fe_settings::accent, 6},
        {"input", "deadzone", "2", &fe_settings::deadzone, 5},
        {"input", "menu_combo", "4", &fe_settings::menu_combo, 3},
        {"display", "fullscreen", "5", &fe_settings::fullscreen, 5},
        {"display", "vsync", "-3", &fe_settings::vsync, -3},
        {"ui", "rewind", "7", &fe_settings::rewind, 7},
        {"audio", "mute", "2", &fe_settings::mute, 2},
    };
    for (const clamp_case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // Starts the case from an empty store, so that nothing read for the previous one can
        // supply a value.
        settings_clear(&fe.store);
        read_with(std::string("[") + c.section + "]\n" + c.key + " = " + c.value + "\n");
        EXPECT_EQ(fe.settings.*c.field, c.expected);
    }
    settings_clear(&fe.store);
    // Controller numbers are not clamped either. The file leaves out player 2, whose entry at
    // index 1 takes the default of 1.
    read_with("[input]\np1_controller = 9\np3_controller = -1\n");
    EXPECT_EQ(fe.settings.p_controller[0], 9);
    EXPECT_EQ(fe.settings.p_controller[1], 1);
    EXPECT_EQ(fe.settings.p_controller[2], -1);
}

TEST_F(SettingsModelTest, SlotOutsideOneToTenIsSlotOne)
{
    // Unlike the clamped values, a slot out of range does not go to the nearer bound: 11 becomes
    // 1, not 10.
    const std::pair<const char*, int32_t> cases[] = {{"0", 1}, {"11", 1}, {"7", 7}, {"x", 1}, {"10", 10}};
    for (const auto& [value, expected] : cases) {
        settings_clear(&fe.store);
        read_with(std::string("[ui]\nslot = ") + value + "\n");
        EXPECT_EQ(fe.current_slot, expected) << value;
    }
}

TEST_F(SettingsModelTest, SteamDeckDefaultsToFullScreenUnlessTheFileSaysOtherwise)
{
    // The variable only has to exist, as its value is empty here. The file sets vsync alone, so
    // fullscreen is left to its default.
    setenv("SteamDeck", "", 1);
    read_with("[display]\nvsync = 1\n");
    EXPECT_EQ(fe.settings.fullscreen, 1);
    settings_clear(&fe.store);
    // A value in the file wins over the default even while the variable is still set.
    read_with("[display]\nfullscreen = 0\n");
    EXPECT_EQ(fe.settings.fullscreen, 0);
    unsetenv("SteamDeck");
    setenv("STEAM_DECK", "1", 1);
    // The environment is looked at on each reset, so setting or removing a variable shows at once
    // without hosting again.
    settings_reset_defaults();
    EXPECT_EQ(fe.settings.fullscreen, 1);
    unsetenv("STEAM_DECK");
    settings_reset_defaults();
    EXPECT_EQ(fe.settings.fullscreen, 0);
}

struct tuple_case {
    const char* value;
    input_binding expected;  // the test adapter's first input defaults to {4, -1, 0}
};

TEST_F(SettingsModelTest, BindingsNeedThreeNumbersInTheWrittenForm)
{
    // A binding is taken whole or not at all: with two numbers, or a first one that is no number,
    // the three defaults stay. Blanks may stand before a number but not before a comma, so `1, 2`
    // passes and `1 ,2` fails. Text after the third number is ignored, and numbers too large for
    // 32 bits stop at the limits.
    const tuple_case cases[] = {
        {"1,2,3", {1, 2, 3}},
        {"1, 2,\t3", {1, 2, 3}},
        {" -1,+5,-1", {-1, 5, -1}},
        {"1,2,3 trailing", {1, 2, 3}},
        {"1,2", {4, -1, 0}},
        {"1 ,2,3", {4, -1, 0}},
        {"a,2,3", {4, -1, 0}},
        {"", {4, -1, 0}},
        {"99999999999,-99999999999,0", {INT32_MAX, INT32_MIN, 0}},
    };
    for (const tuple_case& c : cases) {
        SCOPED_TRACE(c.value);
        settings_clear(&fe.store);
        read_with(std::string("[input]\ntest_a_in0 = ") + c.value + "\n[hotkeys]\npause = " + c.value + "\n");
        EXPECT_EQ(fe.input_bindings[0].key, c.expected.key);
        EXPECT_EQ(fe.input_bindings[0].alt_key, c.expected.alt_key);
        EXPECT_EQ(fe.input_bindings[0].pad, c.expected.pad);
        // No case that parses has 4 as its key, so an expected key of 4 marks the ones that fall
        // back. A new case with a key of 4 would break this test. The pause hotkey gets the same
        // text but has its own defaults, 72 and 19.
        bool parsed = c.expected.key != 4;
        EXPECT_EQ(fe.hotkey_bindings[hotkey_pause].key, parsed ? c.expected.key : 72);
        EXPECT_EQ(fe.hotkey_bindings[hotkey_pause].alt_key, parsed ? c.expected.alt_key : 19);
    }
}

TEST_F(SettingsModelTest, GadgetValuesFillTheFieldsThatParse)
{
    // The order is enabled, anchor, size, offset_x, offset_y, and fields that are left out keep
    // their defaults. `1,4` sets the first two only; in `1,x,2` the switch is taken but the anchor
    // stays at its default. The adapter's own gadgets start at index 3, so gadget0 is gadgets[3].
    read_with("[gadgets]\nfps = 1,4\nframe_time = 1,2,0,-7,9\ngadget0 = 1,x,2\ngadget1 = 1,5,2,3,4\n");
    const gadget_setting& fps = fe.settings.gadgets[0];
    EXPECT_EQ(fps.enabled, 1);
    EXPECT_EQ(fps.anchor, 4);
    EXPECT_EQ(fps.size, 1);
    EXPECT_EQ(fps.offset_x, 0);
    EXPECT_EQ(fe.settings.gadgets[1].offset_x, -7);
    EXPECT_EQ(fe.settings.gadgets[1].offset_y, 9);
    EXPECT_EQ(fe.settings.gadgets[3].enabled, 1);
    EXPECT_EQ(fe.settings.gadgets[3].anchor, 2) << "the adapter's first gadget keeps its default anchor";
    EXPECT_EQ(fe.settings.gadgets[4].offset_y, 4);
}

TEST_F(SettingsModelTest, DipWordsReadPerEditionInEitherBase)
{
    // Three of the rows must be refused: one names word 4, past the last word held, and two have a
    // count of choices, 0 and 21, that is not accepted. The 0x00F0 rows for word 1 have a default
    // of 0, so applying one would clear bits that the check on dip_words[1] expects to be set.
    static const dip_switch_def dips[] = {
        {"Lives", 0, 0x0003, 0x0002, 2, {{"2", 0x0002}, {"3", 0x0003}}},
        {"Bad word", 4, 0x00F0, 0x0000, 1, {{"x", 0}}},
        {"No choices", 1, 0x00F0, 0x0000, 0, {}},
        {"Too many", 1, 0x00F0, 0x0000, 21, {}},
        {"Sound", 1, 0x0F00, 0x0500, 1, {{"on", 0x0500}}},
    };
    test_adapter_config config;
    config.dip_switches = dips;
    config.dip_switch_count = 5;
    config.dip_word_count = 2;
    test_adapter_configure(config);
    ASSERT_EQ(host_set(), 0);
    settings_read_all();
    // A word starts with all bits set, then each accepted switch replaces the bits under its mask
    // with its default. Word 0 is 0xFFFF without 0x0003, plus 0x0002, which makes 0xFFFE; word 1
    // is 0xF0FF plus 0x0500, which makes 0xF5FF. Word 2 has no switch and stays 0xFFFF.
    EXPECT_EQ(fe.settings.dip_words[0], 0xFFFE);
    EXPECT_EQ(fe.settings.dip_words[1], 0xF5FF);
    EXPECT_EQ(fe.settings.dip_words[2], 0xFFFF);
    EXPECT_TRUE(logged("DIP switch 'Bad word' ignored: word 4, 1 choices"));
    EXPECT_TRUE(logged("DIP switch 'No choices' ignored: word 1, 0 choices"));
    EXPECT_TRUE(logged("DIP switch 'Too many' ignored: word 1, 21 choices"));

    // 4660 is 0x1234 in decimal. 70000 does not fit 16 bits and keeps its low part, 70000 - 65536
    // = 4464. A word that is no number gives the default built from the switches.
    const std::pair<const char*, uint16_t> cases[] = {
        {"0x1234", 0x1234}, {"4660", 0x1234}, {"70000", uint16_t(70000)}, {"junk", 0xFFFE}};
    for (const auto& [value, expected] : cases) {
        settings_clear(&fe.store);
        write_text(at("settings.ini"), std::string("[gameplay.test_a]\ndsw1 = ") + value + "\n[gameplay]\ndsw2 = 1\n");
        settings_read_all();
        EXPECT_EQ(fe.settings.dip_words[0], expected) << value;
        EXPECT_EQ(fe.settings.dip_words[1], 0xF5FF) << "the single-adapter section is not this edition's";
    }
    settings_write_all();
    std::string text = read_text(at("settings.ini"));
    // The last case read was `junk`, so the defaults are what gets written, as four uppercase
    // hexadecimal digits.
    EXPECT_NE(text.find("[gameplay.test_a]\ndsw1 = 0xFFFE\ndsw2 = 0xF5FF\n"), std::string::npos);
}

TEST_F(SettingsModelTest, DipWordCountIsClampedToTheFourWordsHeld)
{
    test_adapter_config config;
    config.dip_word_count = 7;
    test_adapter_configure(config);
    ASSERT_EQ(host_single(), 0);
    write_text(at("settings.ini"), "[gameplay]\ndsw4 = 0x44\ndsw5 = 0x55\n");
    settings_read_all();
    EXPECT_EQ(fe.settings.dip_words[3], 0x44);
    settings_write_all();
    std::string text = read_text(at("settings.ini"));
    // dsw4 is the last word held, so it is read and written back in the full form, 0x44 becoming
    // 0x0044. dsw5 is treated as an unknown key and keeps its text as it was, and dsw6 is not
    // added.
    EXPECT_NE(text.find("dsw4 = 0x0044\ndsw5 = 0x55\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("dsw6"), std::string::npos);
}

TEST_F(SettingsModelTest, WriteKeepsOtherKeysAndCarriesPathsAndTimes)
{
    read_with("[paths]\nrom_test_a = /a.zip\nrom_test_c = /c.zip\nbrowse_dir = /roms\n"
              "[ui]\nunknown = kept\nlast_played_test_b = 1700000000123\nversion = test_c\n"
              "[input]\nmystery = 1\n[audio]\ndevice = Speakers\n");
    // The path of the running edition, test_a, goes to fe.rom_path, while those of the others wait
    // in edition_rom_path under their index.
    EXPECT_STREQ(fe.rom_path, "/a.zip");
    EXPECT_STREQ(fe.edition_rom_path[2], "/c.zip");
    EXPECT_STREQ(fe.browse_dir, "/roms");
    // The time needs more than 32 bits, so this also shows that it is not cut short on the way in.
    EXPECT_EQ(fe.edition_last_played[1], 1700000000123);
    EXPECT_STREQ(fe.settings.device, "Speakers");
    std::snprintf(fe.rom_path, PATH_CAPACITY, "/a2.zip");
    fe.edition_last_played[2] = 42;
    settings_write_all();
    std::string text = read_text(at("settings.ini"));
    // Known keys are rewritten where they stand, unknown ones are left alone, and keys the file
    // lacked follow behind them, which is why rom_test_b comes after browse_dir.
    EXPECT_NE(text.find("\n[paths]\nrom_test_a = /a2.zip\nrom_test_c = /c.zip\nbrowse_dir = /roms\n"
                        "rom_test_b = \n"),
              std::string::npos)
        << text;
    // The version written is the edition now running, test_a, and not the test_c that was read.
    EXPECT_NE(text.find("\n[ui]\nunknown = kept\nlast_played_test_b = 1700000000123\nversion = test_a\n"
                        "last_played_test_a = 0\nlast_played_test_c = 42\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("mystery = 1\n"), std::string::npos);
}

TEST_F(SettingsModelTest, FailedWriteLogsAndLeavesTheOldFileWhole)
{
    read_with("[ui]\nslot = 3\n");
    fe.settings.volume = 5;
    {
        // Opening a file fails with `Too many open files` while this object lives. The block ends
        // before the checks because reading the file back needs a descriptor too.
        no_free_descriptors cannot_open;
        settings_write_all();
    }
    EXPECT_EQ(read_text(at("settings.ini")), "[ui]\nslot = 3\n");
    EXPECT_TRUE(logged("could not write settings to " + at("settings.ini") + ": Too many open files"));
    // The failed write must not count the volume as saved; if it did, this one would find no
    // change and leave 5 out of the file.
    settings_write_all();
    EXPECT_NE(read_text(at("settings.ini")).find("volume = 5\n"), std::string::npos);
}

// A failing write is logged each time and told by a toast once for each
// cause in a row; a good write lets the same cause be told again.
TEST_F(SettingsModelTest, FailedWritesAreToldOncePerCause)
{
    read_with("[ui]\nslot = 3\n");
    const std::string path = at("settings.ini");
    // Clearing the toast first makes an empty result mean that this call told nothing. The write
    // only records the outcome; ui_tell_settings_write turns it into a toast.
    auto write = [&](const std::string& to) {
        std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", to.c_str());
        fe.toast_text[0] = '\0';
        settings_write_all();
        ui_tell_settings_write();
        return std::string(fe.toast_text);
    };
    const auto folder_at_path = [&] {
        // A file cannot be renamed over a folder, so the write gets as far as its last step and
        // fails there.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path + "/x");  // the new file cannot take its name
    };
    folder_at_path();
    EXPECT_EQ(write(path), "Settings not saved: Is a directory");
    EXPECT_EQ(write(path), "");
    EXPECT_EQ(write(at("gone/settings.ini")), "Settings not saved: No such file or directory");
    std::filesystem::remove_all(path);
    // This good write is what makes the next `Is a directory` count as new, although the same
    // cause was told before.
    EXPECT_EQ(write(path), "");
    folder_at_path();
    EXPECT_EQ(write(path), "Settings not saved: Is a directory");
    int logged_failures = 0;
    for (const std::string& m : log_messages())
        logged_failures += m.rfind("could not write settings to ", 0) == 0;
    // Of the five writes, the third from the end told another cause and one succeeded; the log has
    // a line for the four that failed, including the one without a toast.
    EXPECT_EQ(logged_failures, 4);
}

// A file too large to read is kept beside the new one under a name that
// takes no other file's place: the user's .bak and .bak.1 stay as they were.
TEST_F(SettingsModelTest, RunawayFileIsRefusedWithALogLineAndKeptUnderAFreeName)
{
    // One entry and 14 bytes more than SETTINGS_FILE_MAX, so it is the size limit and not the
    // limit on entries that refuses the file.
    const std::string runaway = "[ui]\nslot = 3\n" + std::string(SETTINGS_FILE_MAX, '#');
    write_text(at("settings.ini.bak"), "[ui]\nslot = 7\n");
    write_text(at("settings.ini.bak.1"), "mine");
    read_with(runaway);
    EXPECT_TRUE(logged("settings file " + at("settings.ini") + " refused: more than 16384 entries or 4194304 bytes"));
    settings_write_all();
    // .bak and .bak.1 are taken, so .bak.2 is the first free name. The whole oversized text must
    // be found there, not a shortened copy.
    EXPECT_EQ(read_text(at("settings.ini.bak.2")), runaway);
    EXPECT_EQ(read_text(at("settings.ini.bak")), "[ui]\nslot = 7\n");
    EXPECT_EQ(read_text(at("settings.ini.bak.1")), "mine");
    EXPECT_NE(read_text(at("settings.ini")).find("\nvolume = 80\n"), std::string::npos);
    EXPECT_TRUE(
        logged("settings file " + at("settings.ini") + " could not be read; kept as " + at("settings.ini.bak.2")));
}

// Something at the path that is no file (a FIFO), which a write would
// replace, is left where it is and the run writes no settings, saying why
// once; the .bak beside it stays.
TEST_F(SettingsModelTest, FifoAtThePathIsPassedOverWithItsReason)
{
    // read_with is not used here because its write_text would open the FIFO for writing and wait
    // for a reader that never comes. The read must likewise notice the FIFO without a blocking
    // open, or the test would hang.
    ASSERT_EQ(host_set(), 0);
    ASSERT_EQ(mkfifo(at("settings.ini").c_str(), 0600), 0);
    write_text(at("settings.ini.bak"), "[ui]\nslot = 7\n");
    settings_read_all();
    EXPECT_EQ(fe.settings.volume, 80);
    fe.settings.volume = 5;
    // Written twice, with a changed volume waiting, to show that the notice is logged once for the
    // run and not once for each attempt.
    settings_write_all();
    settings_write_all();
    EXPECT_TRUE(std::filesystem::is_fifo(at("settings.ini")));
    EXPECT_EQ(read_text(at("settings.ini.bak")), "[ui]\nslot = 7\n");
    EXPECT_FALSE(std::filesystem::exists(at("settings.ini.bak.1")));
    const std::string notice = "settings not saved this run: settings.ini could not be read: it is a FIFO";
    int told = 0;
    for (const std::string& m : log_messages())
        told += m == notice;
    EXPECT_EQ(told, 1);
    fe.toast_text[0] = '\0';
    ui_tell_settings_write();
    EXPECT_EQ(std::string(fe.toast_text), notice);
}

// A file the system did not let be read may be perfectly good: it is neither
// moved aside nor written over in that run, which says so once, in the log
// and by a toast; the next run reads it.
TEST_F(SettingsModelTest, FileThatCouldNotBeReadIsKeptWholeAndNotWrittenThatRun)
{
    ASSERT_EQ(host_set(), 0);
    const std::string saved = "[ui]\nslot = 4\nautosave_exit = 1\n[audio]\nmute = 1\n";
    write_text(at("settings.ini"), saved);
    {
        // The descriptors are held during the read alone. The writes below could open files again,
        // so only the memory of the failed read stops them from putting defaults over the saved
        // settings.
        no_free_descriptors cannot_open;
        settings_read_all();
    }
    EXPECT_EQ(fe.settings.mute, 0) << "the defaults for this run";
    const std::string notice = "settings not saved this run: settings.ini could not be read: Too many open files";
    fe.toast_text[0] = '\0';
    for (int i = 0; i < 3; i++) {
        settings_write_all();
        ui_tell_settings_write();
        // The toast is emptied after each round, so text in the second or third round could only
        // come from telling the notice again.
        EXPECT_EQ(std::string(fe.toast_text), i == 0 ? notice : "");
        fe.toast_text[0] = '\0';
    }
    EXPECT_EQ(read_text(at("settings.ini")), saved);
    EXPECT_FALSE(std::filesystem::exists(at("settings.ini.bak")));
    int told = 0;
    for (const std::string& m : log_messages())
        told += m == notice;
    EXPECT_EQ(told, 1);
    // Holding back is not a failed write, so the usual line for failures must not appear in the
    // log.
    for (const std::string& m : log_messages())
        EXPECT_NE(m.rfind("could not write settings to ", 0), 0u) << m;
}

TEST_F(SettingsModelTest, ResetsKeepWhatTheyDoNotCover)
{
    // The values that the resets should restore differ from their defaults, so a reset that skips
    // one shows.
    read_with("[display]\nbrightness = 120\nscanlines = 40\n[audio]\nvolume = 10\n"
              "[input]\ndeadzone = 50\nmenu_combo = 2\np2_controller = 7\ntest_a_in0 = 1,1,1\n"
              "[ui]\nslot = 4\n[paths]\nbrowse_dir = /b\n");
    settings_reset_display();
    EXPECT_EQ(fe.settings.brightness, 100);
    EXPECT_EQ(fe.settings.scanlines, 0);
    EXPECT_EQ(fe.settings.volume, 10);
    EXPECT_EQ(fe.settings.deadzone, 50);

    settings_reset_controls();
    EXPECT_EQ(fe.settings.deadzone, 30);
    EXPECT_EQ(fe.settings.menu_combo, 0);
    // Which controller a player has is not part of the controls reset; it takes settings_reset_all
    // to bring it back to 1.
    EXPECT_EQ(fe.settings.p_controller[1], 7);
    EXPECT_EQ(fe.settings.volume, 10);
    EXPECT_EQ(fe.input_bindings[0].key, 4);

    // The controls reset has already restored the first input, so it is changed again to give the
    // full reset something to undo.
    fe.input_bindings[0] = input_binding{1, 1, 1};
    fe.hotkey_bindings[0] = input_binding{1, 1, 1};
    settings_reset_all();
    EXPECT_EQ(fe.settings.volume, 80);
    EXPECT_EQ(fe.settings.p_controller[1], 1);
    EXPECT_EQ(fe.input_bindings[0].key, 4);
    EXPECT_EQ(fe.hotkey_bindings[0].key, 41);
    // Even the full reset leaves the slot and the last folder, which record where the user was and
    // are not preferences.
    EXPECT_EQ(fe.current_slot, 4);
    EXPECT_STREQ(fe.browse_dir, "/b");
}

TEST_F(SettingsModelTest, RotationDefaultIsTheAdaptersModuloFour)
{
    // 7 modulo 4 is 3, which keeps the default within the four quarter turns. It is set before
    // hosting so that the hosted adapter has it.
    test_adapter_editions()[0].rotation = 7;
    ASSERT_EQ(host_single(), 0);
    settings_reset_defaults();
    EXPECT_EQ(fe.settings.rotation, 3);
}

}  // namespace

namespace {

TEST_F(SettingsModelTest, SwitchToAnotherEditionReadsItsOwnBindingsDipWordsAndGadgets)
{
    static const dip_switch_def dips[] = {{"Lives", 0, 0x0003, 0x0001, 1, {{"1", 1}}}};
    test_adapter_config config;
    config.dip_switches = dips;
    config.dip_switch_count = 1;
    config.dip_word_count = 1;
    test_adapter_configure(config);
    // With one gadget, test_b uses gadgets[3] only. gadgets[4] belonged to test_a's second gadget
    // and must not stay switched on after the change.
    test_adapter_editions()[1].gadget_count = 1;
    read_with("[input]\ntest_a_in0 = 1,1,1\ntest_b_in1 = 2,2,2\n[gameplay.test_b]\ndsw1 = 0x00F0\n"
              "[gadgets]\nfps = 1,2,2,0,0\ngadget0 = 1,4,0,0,0\ngadget1 = 1,4,0,0,0\n"
              "[display]\nbrightness = 120\n");
    EXPECT_EQ(fe.input_bindings[0].key, 1);
    EXPECT_EQ(fe.settings.gadgets[4].enabled, 1);
    fe.settings.gadgets[3].offset_x = 9;  // changed in memory, not in the store
    // The index and the working adapter have to name the same edition before settings_read_edition
    // runs, which then takes that edition's keys from the store.
    fe.edition = 1;
    fe.working_adapter = test_adapter_set()->adapters[1];
    settings_read_edition();
    EXPECT_EQ(fe.input_bindings[0].key, 4) << "test_b's first input has no key in the store";
    EXPECT_EQ(fe.input_bindings[1].key, 2);
    EXPECT_EQ(fe.settings.dip_words[0], 0x00F0);
    EXPECT_EQ(fe.settings.gadgets[0].anchor, 2) << "built-in gadgets carry over";
    // The offset of 9 was never stored, so the stored 0 replaces it.
    EXPECT_EQ(fe.settings.gadgets[3].offset_x, 0);
    EXPECT_EQ(fe.settings.gadgets[3].anchor, 4);
    EXPECT_EQ(fe.settings.gadgets[4].enabled, 0) << "test_b has one gadget; the rest take their defaults";
    EXPECT_EQ(fe.settings.brightness, 120);
}

}  // namespace

namespace {

// The text with the value of every "key = ..." line replaced.
std::string with_value(std::string text, const std::string& key, const std::string& value)
{
    // The newline in front ties the key to the start of a line, so a longer key that ends in the
    // same letters does not match. A key on the very first line is not found.
    const std::string line = "\n" + key + " = ";
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const size_t start = at + line.size();
        // If no newline follows, the count reaches past the end and replace stops at the end of
        // the text.
        text.replace(start, text.find('\n', start) - start, value);
    }
    return text;
}

}  // namespace

// Each write sets this run's changes over the file as it is then: what
// another instance wrote meanwhile stays unless this run changed the same
// value, and a file that already holds this run's settings is not written.
TEST_F(SettingsModelTest, WriteSetsThisRunsChangesOverWhatAnotherInstanceWrote)
{
    ASSERT_EQ(host_set(), 0);
    settings_read_all();
    fe.current_slot = 1;
    settings_write_all();  // no file yet: every value
    const std::string first = read_text(at("settings.ini"));
    // Reading the file back makes its values the base from which this run's later changes are told
    // apart.
    settings_clear(&fe.store);
    settings_read_all();
    fe.settings.volume = 20;
    fe.input_bindings[0].key = 9;
    // The other instance changes the volume, which this run has changed too, and the rotation,
    // which it has not. The merge must take 20 over 50 for the first and keep 1 for the second.
    const std::string other = with_value(with_value(first, "volume", "50"), "rotation", "1");
    write_text(at("settings.ini"), other);
    settings_write_all();
    const std::string merged = read_text(at("settings.ini"));
    EXPECT_EQ(merged, with_value(with_value(other, "volume", "20"), "test_a_in0", "9,-1,0")) << merged;

    // A written file loses this comment line, as the last check shows, so finding it still there
    // proves that nothing was written.
    write_text(at("settings.ini"), "# kept while nothing changes\n" + merged);
    settings_write_all();
    EXPECT_EQ(read_text(at("settings.ini")), "# kept while nothing changes\n" + merged);
    fe.settings.volume = 80;  // back to the value first read: a change from the last written
    settings_write_all();
    EXPECT_EQ(read_text(at("settings.ini")), with_value(merged, "volume", "80"));
}

// settings.ini kept as a link (a dotfiles folder): the file the links lead
// to is replaced in its own folder, the links stay; a link to nothing gets
// its file; a loop of links is told as a failed write.
TEST_F(SettingsModelTest, WriteGoesThroughLinksToTheirFile)
{
    read_with("[audio]\nvolume = 40\n");
    // Makes room for the links. The values stay in memory, so there is still something to write
    // through them.
    std::filesystem::remove(at("settings.ini"));
    struct link_case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, its target
        std::string file;                                        // where the links lead, "" for none
    };
    const std::string dots = at("dots");
    // A relative target is resolved from the folder of its own link: `../settings.ini` in
    // dots/inner leads to dots/settings.ini. In the loop, a leads to b and b back to a, so no file
    // is ever reached.
    const link_case cases[] = {
        {"relative", {{"settings.ini", "dots/settings.ini"}}, dots + "/settings.ini"},
        {"absolute", {{"settings.ini", dots + "/settings.ini"}}, dots + "/settings.ini"},
        {"chain", {{"settings.ini", "dots/inner/link"}, {"dots/inner/link", "../settings.ini"}}, dots + "/settings.ini"},
        {"to nothing", {{"settings.ini", "dots/new.ini"}}, dots + "/new.ini"},
        {"loop", {{"settings.ini", "dots/a"}, {"dots/a", "b"}, {"dots/b", "a"}}, ""},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(dots + "/inner");
        write_text(dots + "/settings.ini", "[audio]\nvolume = 40\n");
        for (const auto& [link, target] : c.links)
            std::filesystem::create_symlink(target, at(link));
        // Switching between 5 and 6 makes the volume differ from the case before, as a write
        // without a change would leave the file alone and prove nothing.
        fe.settings.volume = fe.settings.volume == 5 ? 6 : 5;  // a change to write
        settings_write_all();
        for (const auto& [link, target] : c.links)
            EXPECT_EQ(std::filesystem::read_symlink(at(link)).string(), target);
        if (c.file.empty()) {
            EXPECT_TRUE(logged("could not write settings to " + at("settings.ini") + ": Too many levels of symbolic links"));
            EXPECT_EQ(read_text(dots + "/settings.ini"), "[audio]\nvolume = 40\n");
        } else {
            EXPECT_NE(read_text(c.file).find("\nvolume = " + std::to_string(fe.settings.volume) + "\n"),
                      std::string::npos);
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            names.push_back(entry.path().filename().string());
        // The walk counts a link as one entry and does not follow it, so the sum grows with the
        // links and by one for new.ini. A leftover temporary file would raise it further.
        EXPECT_EQ(names.size(), 4u + c.links.size() + (c.file == dots + "/new.ini")) << "no temporary file left";
        std::filesystem::remove_all(dots);
        // Removes the link, not a file behind it; the next case could not create its own link
        // while this name was taken.
        std::filesystem::remove(at("settings.ini"));
    }
}
