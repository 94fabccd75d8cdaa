// settings.ini read while memory runs out, at every allocation in turn: the
// read either takes every value or fails as out of memory, and then the file
// stays exactly as it was (never moved aside, never replaced by defaults).
#include <filesystem>

#include "frontend/settings/settings_model.h"
#include "frontend/settings/settings_store.h"
#include "frontend_fixture.h"
#include "tests/support/failing_allocation.h"

namespace {

class SettingsUnderAllocationFailure : public frontend_test {
protected:
    void SetUp() override
    {
        if (!failing_allocation::covers_malloc)
            GTEST_SKIP() << "the store allocates with malloc, which the sanitizers keep for themselves";
        frontend_test::SetUp();
        // Enough keys that the store grows twice while it reads.
        text = "[display]\nwindow_scale = 5\n[mine]\n";
        for (int i = 0; i < 150; i++)
            text += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    std::string text;
};

TEST_F(SettingsUnderAllocationFailure, StoreLoadTakesAllOrNothing)
{
    const std::string path = at("in.ini");
    write_text(path, text);
    int failed = 0;
    // Refuses allocation number nth, counted from 0, one round per value. The loop has no bound of
    // its own: it ends at the first nth that the load never reaches, where nothing was refused.
    for (int64_t nth = 0;; nth++) {
        SCOPED_TRACE(nth);
        settings_store store{};
        // key7 also stands in the file, with the value 7, so a load that stopped halfway would
        // show as a changed value here or as a count other than 2.
        settings_set(&store, "mine", "key7", "before");
        settings_set(&store, "kept", "a", "1");
        // Starts as a different reason, so out_of_memory below can only have been set by the load.
        settings_load_failure why = settings_load_failure::unreadable;
        int loaded = 0;
        bool fired = false;
        {
            // The inner scope limits the refusal to the load; fired() has to be read before the
            // brace ends the object.
            failing_allocation fail(nth);
            loaded = settings_load(&store, path.c_str(), &why);
            fired = fail.fired();
        }
        if (loaded) {
            EXPECT_STREQ(settings_get(&store, "mine", "key7"), "7");
            EXPECT_STREQ(settings_get(&store, "mine", "key149"), "149");
        } else {
            ++failed;
            EXPECT_EQ(why, settings_load_failure::out_of_memory);
            EXPECT_EQ(store.count, 2);
            EXPECT_STREQ(settings_get(&store, "mine", "key7"), "before");
        }
        settings_clear(&store);
        if (!fired)
            break;
    }
    // Without one failed round the loop would have checked nothing but a normal load.
    EXPECT_GT(failed, 0);
}

TEST_F(SettingsUnderAllocationFailure, ReadingKeepsTheFileAndEveryValue)
{
    int failed = 0;
    for (int64_t nth = 0;; nth++) {
        SCOPED_TRACE(nth);
        ASSERT_EQ(host_set(), 0);
        write_text(at("settings.ini"), text);
        bool read = false, fired = false;
        {
            failing_allocation fail(nth);
            read = settings_read_all();
            fired = fail.fired();
        }
        if (read) {
            EXPECT_EQ(fe.settings.window_scale, 5);
        } else {
            ++failed;
            EXPECT_TRUE(logged("settings file " + at("settings.ini") + " not read: out of memory"));
            // After a failed read the settings in memory are not the file's, so this write must
            // leave the file alone; the text is compared whole.
            settings_write_all();
            EXPECT_EQ(read_text(at("settings.ini")), text);
            EXPECT_FALSE(std::filesystem::exists(at("settings.ini.bak")));
        }
        settings_clear(&fe.store);
        if (!fired)
            break;
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
