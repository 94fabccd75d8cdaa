// A write made from the file a writer held before reading it: the new file
// takes the name only while the name still stands for that file, unchanged,
// so that it replaces nothing the writer did not read.
#include "platform/file_hold.h"
#include "platform/file_saving.h"

#include "tests/temp_folder.h"

#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace {

using HeldWrite = temp_folder_test;

void another_writer(const std::string& path) { ASSERT_EQ(write_file_atomic(path.c_str(), "theirs", 6), 1); }

TEST_F(HeldWrite, PutsItsFileInPlaceOnlyOverTheFileItHeld)
{
    struct held_case {
        const char* name;
        const char* before;                          // at the name when held; null: nothing
        void (*meanwhile)(const std::string& path);  // done before the write ends
        held_write outcome;
        const char* after;  // at the name then; null: nothing
    };
    const held_case cases[] = {
        {"left alone", "old", [](const std::string&) {}, held_write::written, "new"},
        {"nothing there still", nullptr, [](const std::string&) {}, held_write::written, "new"},
        {"replaced by another writer", "old", another_writer, held_write::replaced, "theirs"},
        {"made by another writer", nullptr, another_writer, held_write::replaced, "theirs"},
        {"written into", "old", [](const std::string& path) { std::ofstream(path, std::ios::app) << "+"; },
         held_write::replaced, "old+"},
        {"removed", "old", [](const std::string& path) { fs::remove(path); }, held_write::replaced, nullptr},
    };
    const std::string path = at("settings.ini");
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.before)
            write_text(path, c.before);
        file_hold read;
        ASSERT_TRUE(read.take(path.c_str()));
        c.meanwhile(path);
        EXPECT_EQ(write_file_atomic_over(path.c_str(), "new", 3, read), c.outcome);
        if (c.after)
            EXPECT_EQ(read_text(path), c.after);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_TRUE(temporary_files().empty());
    }

    // What cannot be told is no hold: a file where a folder of the path
    // should be.
    write_text(at("plain"), "kept");
    file_hold read;
    errno = 0;
    EXPECT_FALSE(read.take(at("plain/settings.ini").c_str()));
    EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace
