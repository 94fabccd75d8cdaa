/*
 * Hosts the test adapters through the frontend's entry functions and checks the exit code and what
 * the global record fe holds afterwards. Control goes from run_frontend_editions or run_frontend,
 * which check the limits and fill fe, to fe_choose_last_edition, which may replace the edition by
 * the saved one and leaves the settings file it read in fe.store. settings_read_all then takes its
 * values from that store if it is filled and from disk if not. Because fe is shared, the order of
 * calls matters: a test hosts first, then chooses, then reads.
 */
#include "frontend/app/frontend_entry.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "frontend/settings/settings_model.h"
#include "frontend_fixture.h"

namespace {

using Entry = frontend_test;

// Counts the direct entries of the folder, where a subfolder counts as one, and leaves out the log
// so that logging alone does not look like a stray file. A missing folder throws.
int files_in(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename() != "frontend.log";
    return count;
}

struct refusal_case {
    const char* name;
    int editions;
    int inputs;
    int gadgets;
    bool null_set;
    int expected;
};

TEST_F(Entry, RefusesSetsTheTablesCannotHold)
{
    // The rows sit on both sides of the limits: 8 editions, 40 inputs and 8 gadgets are accepted,
    // while 9, 41 and 9 are refused. Zero inputs and gadgets are fine, zero editions are not.
    const refusal_case cases[] = {
        {"null set", 3, 6, 2, true, 1},       {"no editions", 0, 6, 2, false, 1},
        {"nine editions", 9, 6, 2, false, 1}, {"41 inputs", 3, 41, 2, false, 1},
        {"9 gadgets", 3, 6, 9, false, 1},     {"8 editions of 40 inputs and 8 gadgets", 8, 40, 8, false, 0},
        {"one edition", 1, 0, 0, false, 0},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_adapter_config config;
        config.editions = c.editions;
        config.inputs = c.inputs;
        config.gadgets = c.gadgets;
        test_adapter_configure(config);
        // With non-zero bytes everywhere, the checks for 0, '\0' and nullptr below can pass only
        // if the call wrote those fields, also when it refuses. Until then the pointers in fe are
        // garbage, so nothing may use it in between.
        std::memset(&fe, 0x5A, sizeof fe);  // the entry zeroes the record first
        // A mask of 0 asks for the subsystems already running; comparing before and after works
        // whatever was up beforehand.
        Uint32 sdl_before = SDL_WasInit(0);
        const char* argv[] = {"rq7k", "--help"};  // fe_main starts nothing
        int code = run_frontend_editions(c.null_set ? nullptr : test_adapter_set(), 2, argv);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(SDL_WasInit(0), sdl_before);
        EXPECT_EQ(files_in(root), 0);
        EXPECT_EQ(fe.rom_path[0], '\0');
        EXPECT_EQ(fe.controller_count, 0);
        if (c.expected == 1) {
            EXPECT_EQ(fe.set, nullptr);
            EXPECT_EQ(fe.adapter, nullptr);
        } else {
            EXPECT_EQ(fe.set, test_adapter_set());
            EXPECT_EQ(fe.adapter, &fe.working_adapter);
        }
    }
}

TEST_F(Entry, OnlyTheThirdEditionTooLargeStillRefuses)
{
    // Only the last of the three editions is too large, so a check that stops at the first would
    // miss it. Configuring again keeps the 41 inputs from causing the second refusal.
    test_adapter_editions()[2].input_count = 41;
    EXPECT_EQ(host_set(), 1);
    test_adapter_configure();
    test_adapter_editions()[2].gadget_count = 9;
    EXPECT_EQ(host_set(), 1);
}

TEST_F(Entry, SingleAdapterIsHostedWithinTheSameLimits)
{
    EXPECT_EQ(host_single(), 0);
    EXPECT_EQ(fe.set, nullptr);
    EXPECT_EQ(fe.edition, 0);
    EXPECT_STREQ(fe.adapter->id, "test_a");
    EXPECT_EQ(run_frontend(nullptr, 0, nullptr), 1);
    test_adapter_editions()[0].input_count = 41;
    EXPECT_EQ(host_single(), 1);
    // Back to the accepted maximum of 40, so that the next refusal can come only from the gadgets.
    test_adapter_editions()[0].input_count = 40;
    test_adapter_editions()[0].gadget_count = 9;
    EXPECT_EQ(host_single(), 1);
}

struct edition_case {
    const char* name;
    std::vector<const char*> args;
    const char* saved;  // [ui] version in settings.ini; null: no file
    bool file_without_key;
    const char* expected;
};

TEST_F(Entry, ChoosesTheEditionFromVersionThenTheSavedOneThenTheFirst)
{
    // A later known name wins and an unknown one does not undo an earlier known one. Any
    // --version, even unknown or without a value, keeps the saved edition out, which leads to the
    // first edition.
    const edition_case cases[] = {
        {"named", {"--version", "test_b"}, nullptr, false, "test_b"},
        {"later overrides", {"--version", "test_c", "--version", "test_b"}, nullptr, false, "test_b"},
        {"unknown then named", {"--version", "x", "--version", "test_b"}, nullptr, false, "test_b"},
        {"named then unknown", {"--version", "test_b", "--version", "x", "start"}, nullptr, false, "test_b"},
        {"unknown keeps the saved one out", {"--version", "x"}, "test_c", false, "test_a"},
        {"last argument keeps the saved one out", {"--version"}, "test_c", false, "test_a"},
        {"saved", {}, "test_c", false, "test_c"},
        {"saved with other arguments", {"--rom", "test_b"}, "test_c", false, "test_c"},
        {"saved unknown", {}, "nothing", false, "test_a"},
        {"saved in another case", {}, "TEST_C", false, "test_a"},
        {"no key", {}, nullptr, true, "test_a"},
        {"no file", {}, nullptr, false, "test_a"},
    };
    for (const edition_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(at("settings.ini"));
        if (c.saved)
            write_text(at("settings.ini"), std::string("[ui]\nversion = ") + c.saved + "\n");
        if (c.file_without_key)
            write_text(at("settings.ini"), "[ui]\nslot = 2\n");
        ASSERT_EQ(host_set(c.args), 0);
        // The vector has no null behind its last element, so argc is the only bound: for a
        // trailing --version, looking for its value must stop there.
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "rq7k");
        fe_choose_last_edition(int(argv.size()), argv.data());
        EXPECT_STREQ(fe.adapter->id, c.expected);
        EXPECT_EQ(fe.adapter, &fe.working_adapter);
        EXPECT_STREQ(test_adapter_set()->adapters[fe.edition].id, c.expected);
        const bool version_given =
            std::find_if(c.args.begin(), c.args.end(), [](const char* a) { return std::strcmp(a, "--version") == 0; })
            != c.args.end();
        const bool file = c.saved || c.file_without_key;
        // With --version the file is not opened at all, so the count stays 0 even where a file
        // exists; otherwise its one line gives 1.
        EXPECT_EQ(fe.store.count, file && !version_given ? 1 : 0) << "the file is read into the settings store";
        settings_clear(&fe.store);
    }
}

// Start-up reads settings.ini once: the settings come from what the edition
// choice read.
TEST_F(Entry, SettingsAreReadFromTheStoreTheEditionChoiceFilled)
{
    write_text(at("settings.ini"), "[ui]\nversion = test_c\n[audio]\nvolume = 10\n");
    ASSERT_EQ(host_set(), 0);
    const char* argv[] = {"rq7k"};
    fe_choose_last_edition(1, argv);
    // With the file gone, the volume of 10 can come only from the store. Once the store is
    // cleared, the read finds no file, still succeeds and gives 80.
    std::filesystem::remove(at("settings.ini"));
    EXPECT_TRUE(settings_read_all());
    EXPECT_STREQ(fe.adapter->id, "test_c");
    EXPECT_EQ(fe.settings.volume, 10);
    settings_clear(&fe.store);
    EXPECT_TRUE(settings_read_all());
    EXPECT_EQ(fe.settings.volume, 80) << "a later read reads the file again";
}

TEST_F(Entry, WorkingCopyIsPatchedWithoutTouchingTheSet)
{
    ASSERT_EQ(host_set({"--version", "test_b"}), 0);
    fe.working_adapter.name = "Patched";
    EXPECT_STREQ(test_adapter_set()->adapters[1].name, "Test Edition B");
}

TEST_F(Entry, EditionRomPathGivesTheLivePathOfTheCurrentEdition)
{
    // Edition 1 is current, so its own entry in edition_rom_path is passed over for rom_path.
    // Unset, unknown and null ids give an empty string, not null.
    ASSERT_EQ(host_set({"--version", "test_b"}), 0);
    std::snprintf(fe.edition_rom_path[0], PATH_CAPACITY, "/roms/a");
    std::snprintf(fe.edition_rom_path[1], PATH_CAPACITY, "/roms/b-saved");
    std::snprintf(fe.rom_path, PATH_CAPACITY, "/roms/b-live");
    EXPECT_STREQ(fe_edition_rom_path("test_a"), "/roms/a");
    EXPECT_STREQ(fe_edition_rom_path("test_b"), "/roms/b-live");
    EXPECT_STREQ(fe_edition_rom_path("test_c"), "");
    EXPECT_STREQ(fe_edition_rom_path("nothing"), "");
    EXPECT_STREQ(fe_edition_rom_path(nullptr), "");
    ASSERT_EQ(host_single(), 0);
    EXPECT_STREQ(fe_edition_rom_path("test_a"), "");
}

}  // namespace
