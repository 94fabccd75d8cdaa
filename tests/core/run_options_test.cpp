/*
 * Checks through one table how run_options_from turns three optional strings into the blit thread,
 * debugging and dump settings. Each row is passed in directly, so the test does not depend on the
 * environment it runs in.
 */
#include "core/run_options.h"

#include <gtest/gtest.h>

TEST(RunOptions, ReadsTheThreeVariables)
{
    // The first three fields are the inputs, where null means a variable that is not set; the
    // others are the expected options.
    struct test_case {
        const char* blit_thread;
        const char* recomp_debug;
        const char* recomp_dump;
        bool blit_thread_on, debug, dump;
        const char* dump_folder;
    };
    const test_case cases[] = {
        {nullptr, nullptr, nullptr, true, false, false, ""},
        {"0", nullptr, nullptr, false, false, false, ""},
        {"0ff", nullptr, nullptr, false, false, false, ""},  // any value starting with "0"
        {"1", nullptr, nullptr, true, false, false, ""},
        {"", "", nullptr, true, true, false, ""},       // set, even empty, turns debugging on
        {nullptr, nullptr, "", true, false, true, ""},  // empty: the working folder
        {nullptr, nullptr, "/tmp/units", true, false, true, "/tmp/units"},
    };
    for (const test_case& c : cases) {
        const run_options o = run_options_from(c.blit_thread, c.recomp_debug, c.recomp_dump);
        // A null shows as a dash, so a failure tells unset from empty.
        SCOPED_TRACE(testing::Message() << (c.blit_thread ? c.blit_thread : "-") << " "
                                        << (c.recomp_debug ? c.recomp_debug : "-") << " "
                                        << (c.recomp_dump ? c.recomp_dump : "-"));
        EXPECT_EQ(o.blit_thread, c.blit_thread_on);
        EXPECT_EQ(o.recomp_debug, c.debug);
        EXPECT_EQ(o.recomp_dump, c.dump);
        EXPECT_EQ(o.recomp_dump_folder, c.dump_folder);
    }
}
