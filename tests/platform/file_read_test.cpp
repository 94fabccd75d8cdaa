// Bounded whole-file reads: what is refused before a byte is read, with its
// reason and errno, and what is read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_read.h"
#include "tests/temp_folder.h"

namespace {

class FileRead : public temp_folder_test {};

TEST_F(FileRead, OddFilesAreRefusedWithTheirReasonBeforeReading)
{
    constexpr uint64_t limit = 1000;
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, and none comes here: a
    // plain open would hang the test.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    // The device gives bytes without end and is reached through a link, so the refusal has to
    // judge the link's target.
    std::filesystem::create_symlink("/dev/zero", at("zero"));
    std::filesystem::create_directory(at("folder"));
    write_text(at("big"), "x");
    // Lengthens the one-byte file to 1001 bytes, the smallest size that a limit of 1000 refuses.
    ASSERT_EQ(truncate(at("big").c_str(), off_t(limit + 1)), 0);
    // Larger than any whole read, whatever the limit: a sparse file of 3 GiB.
    write_text(at("huge"), "x");
    // The cast comes before the shift because 3 << 30 is 3221225472, more than a 32-bit int holds.
    ASSERT_EQ(truncate(at("huge").c_str(), off_t(3) << 30), 0);
    const struct {
        const char* name;
        uint64_t limit;
        int error;
        const char* reason;
    } cases[] = {
        {"missing", limit, ENOENT, "No such file or directory"},
        {"fifo", limit, ENODEV, "it is not a regular file"},
        {"zero", limit, ENODEV, "it is not a regular file"},
        {"folder", limit, EISDIR, "it is a folder"},
        {"big", limit, EFBIG, "it is too large (1001 bytes, at most 1000)"},
        {"huge", UINT64_MAX, EFBIG, "it is too large (3221225472 bytes, at most 2147483647)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char reason[FILE_REFUSAL_CAPACITY] = "";
        // A marker no case would produce: still 7 afterwards, it shows that a refusal leaves the
        // caller's size alone.
        size_t size = 7;
        errno = 0;
        EXPECT_EQ(read_file_within(at(c.name).c_str(), c.limit, &size, reason, sizeof reason), nullptr);
        EXPECT_EQ(errno, c.error);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(size, 7u);
        uint64_t checked = 0;
        EXPECT_EQ(check_file_within(at(c.name).c_str(), c.limit, &checked, reason, sizeof reason), 0);
        EXPECT_STREQ(reason, c.reason);
    }
}

TEST_F(FileRead, FilesWithinTheLimitAreReadWholeWithANulBehind)
{
    write_text(at("file"), "12345");
    std::filesystem::create_symlink(at("file"), at("link"));
    write_text(at("empty"), "");
    for (const char* name : {"file", "link"}) {
        SCOPED_TRACE(name);
        char reason[FILE_REFUSAL_CAPACITY] = "";
        size_t size = 0;
        // The limit equals the file's length, so this also pins that the limit itself is allowed.
        char* data = read_file_within(at(name).c_str(), 5, &size, reason, sizeof reason);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, 5u);
        // Comparing as a C string relies on the NUL behind the five bytes, which size does not
        // count.
        EXPECT_STREQ(data, "12345");
        std::free(data);
    }
    char reason[FILE_REFUSAL_CAPACITY] = "";
    // Starts away from 0 so that the 0 expected below must have been written by the call.
    size_t size = 9;
    // An empty file passes even a limit of 0 and gives a buffer holding just the NUL; null is left
    // to mean refusal, and the caller frees this buffer too.
    char* data = read_file_within(at("empty").c_str(), 0, &size, reason, sizeof reason);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], '\0');
    std::free(data);
}

}  // namespace
