// Without a usable data folder nothing is written, and never into the
// working folder: each file the user asks for is refused with why.
#include <unistd.h>

#include <cerrno>

#include "frontend/files/screenshot.h"
#include "frontend/host/data_folder.h"
#include "frontend/settings/settings_model.h"
#include "persist_fixture.h"

namespace {

// Runs the save, load, screenshot, movie and settings calls with the data paths emptied, and
// checks both what the player is told and that no file appears. SetUp lets the base fixture load
// and start the game with good paths first, then moves into the empty folder "work" and blanks the
// paths, so a stray relative write would land there and be seen. TearDown returns to the kept
// folder before the base cleans up.
class NoDataFolder : public persist_test {
protected:
    void SetUp() override
    {
        persist_test::SetUp();
        std::filesystem::create_directories(at("work"));
        kept_cwd = std::filesystem::current_path();
        std::filesystem::current_path(at("work"));
        // This must follow the base SetUp: configure() fills several of these paths, and a test
        // calling it again would undo the blanking.
        for (char* path : {fe.data_dir, fe.settings_path, fe.states_dir, fe.nvram_dir, fe.screenshots_dir,
                           fe.movies_dir, fe.log_path})
            path[0] = 0;
    }
    void TearDown() override
    {
        std::filesystem::current_path(kept_cwd);
        persist_test::TearDown();
    }
    std::filesystem::path kept_cwd;
};

TEST_F(NoDataFolder, NothingIsWrittenAndEachRefusalSaysWhy)
{
    const std::string why = NO_DATA_FOLDER;
    steps(2);
    slot_save(1);
    EXPECT_EQ(toast(), "Save failed: " + why);
    EXPECT_EQ(slot_load(1), 0);
    EXPECT_EQ(std::string(fe.box_text).rfind("Slot 1 could not be loaded:\n" + why, 0), 0u) << fe.box_text;
    slot_index_refresh();
    EXPECT_EQ(fe.slots[1].exists, 0);
    screenshot_save();
    EXPECT_EQ(toast(), "Screenshot failed: " + why);
    movie_record_start();
    EXPECT_EQ(toast(), "Cannot record: " + why);
    EXPECT_FALSE(movie_active());
    movie_play_latest();
    EXPECT_EQ(toast(), "No recorded movies yet");
    settings_write_all();
    test_adapter_touch_nvram();
    // Long enough for the periodic NVRAM save to come round twice with a changed block.
    steps(240);
    nvram_file_save();
    EXPECT_TRUE(std::filesystem::is_empty(at("work")));
    for (const char* name : {"settings.ini", "states", "nvram", "screenshots"})
        EXPECT_FALSE(std::filesystem::exists(at(name))) << name;
}

// Without a data folder a load says so, and never that the slot is empty,
// whatever errno earlier calls left behind.
TEST_F(NoDataFolder, ALoadSaysSoWhateverErrnoWasLeft)
{
    steps(2);
    const struct {
        int32_t slot;
        const char* told;
    } slots[] = {{3, "Slot 3 could not be loaded:\n"}, {0, "The autosave file could not be loaded:\n"}};
    for (const auto& s : slots)
        for (const int left : {0, ENOENT, EACCES}) {
            SCOPED_TRACE(std::to_string(s.slot) + ", errno " + std::to_string(left));
            fe.box_text[0] = 0;
            // Set directly before the call, since building the trace text could change errno.
            // ENOENT is the value that could pass for an empty slot.
            errno = left;
            EXPECT_EQ(slot_load(s.slot), 0);
            EXPECT_EQ(std::string(fe.box_text),
                      std::string(s.told) + NO_DATA_FOLDER + "\n\nThe running game was not changed.");
        }
    EXPECT_FALSE(logged("Slot 3 is empty"));
    EXPECT_FALSE(logged("No autosave yet"));
}

}  // namespace
