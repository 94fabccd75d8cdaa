// An NVRAM save whose buffer cannot be had: told once, with why, and asked
// for again at the next save point, which writes the file.
#include <algorithm>
#include <filesystem>

#include "persist_fixture.h"
#include "tests/support/failing_allocation.h"

namespace {

class NvramUnderAllocationFailure : public persist_test {
protected:
    void SetUp() override
    {
        if (!failing_allocation::covers_malloc)
            GTEST_SKIP() << "the buffer is taken with calloc, which the sanitizers keep for themselves";
        persist_test::SetUp();
        // Without the test adapter's call log before the buffer is asked
        // for, the buffer is the save's first allocation.
        fe.working_adapter.rom_fingerprint = nullptr;
    }
    std::string nvram_file() const { return at("nvram/test_a-00000000.nv"); }
    int count_logged(const std::string& message) const
    {
        const std::vector<std::string> messages = log_messages();
        return int(std::count(messages.begin(), messages.end(), message));
    }
};

TEST_F(NvramUnderAllocationFailure, BufferThatCannotBeHadIsToldOnceAndAskedForAgain)
{
    int refused = 0;
    for (int save_point = 0; save_point < 3; save_point++) {
        failing_allocation fail(0);
        nvram_file_save();
        refused += fail.fired();
    }
    EXPECT_EQ(refused, 3) << "the buffer asked for at each save point";
    EXPECT_FALSE(std::filesystem::exists(nvram_file()));
    EXPECT_STREQ(fe.toast_text, "NVRAM not saved: Cannot allocate memory");
    EXPECT_EQ(count_logged("NVRAM not saved: Cannot allocate memory"), 1);
    EXPECT_EQ(count_logged("NVRAM save failed: " + nvram_file()), 3);

    nvram_file_save();
    EXPECT_EQ(read_text(nvram_file()), std::string("TNVR\0\0\0\0", 8));
}

}  // namespace
