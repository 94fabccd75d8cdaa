// The atomic writer that keeps the file it replaces as a backup: by a second
// name, only once the new file is whole, with and without hard links (a
// file system such as vfat has none), and never leaving neither file under
// either name when the writer is killed at any moment.
#include "platform/file_saving.h"
#include "platform/temporary_files.h"

#include "tests/small_file_size_limit.h"
#include "tests/temp_folder.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <random>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// While set, hard links are refused as a file system without them refuses
// them.
std::atomic<bool> links_refused{false};

}  // namespace

// Takes the place of the C library's link for the writer in this program.
extern "C" int link(const char* from, const char* to)
{
    if (links_refused) {
        errno = EPERM;
        return -1;
    }
    return int(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

class KeptBackup : public temp_folder_test {
protected:
    void TearDown() override
    {
        links_refused = false;
        temp_folder_test::TearDown();
    }
    static ino_t inode(const std::string& path)
    {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    static int write_keeping(const std::string& path, const std::string& text, int* backup_error)
    {
        return write_file_atomic_keeping(path.c_str(), text.data(), text.size(), (path + ".bak").c_str(), backup_error);
    }
};

constexpr struct {
    bool links_refused;
    const char* name;
} link_modes[] = {{false, "hard links"}, {true, "no hard links"}};

TEST_F(KeptBackup, TheReplacedFileBecomesTheBackupByItsName)
{
    for (const auto& mode : link_modes) {
        SCOPED_TRACE(mode.name);
        links_refused = mode.links_refused;
        const std::string slot = at(std::string(mode.links_refused ? "vfat" : "ext4") + "-slot01.fest");
        int backup_error = -1;
        ASSERT_EQ(write_keeping(slot, "one", &backup_error), 1);
        EXPECT_EQ(backup_error, 0);
        EXPECT_FALSE(fs::exists(slot + ".bak")) << "nothing to keep";
        for (const char* text : {"two", "three"}) {
            const ino_t old = inode(slot);
            const std::string old_text = read_text(slot);
            ASSERT_EQ(write_keeping(slot, text, &backup_error), 1);
            EXPECT_EQ(backup_error, 0);
            EXPECT_EQ(read_text(slot), text);
            EXPECT_EQ(read_text(slot + ".bak"), old_text);
            EXPECT_EQ(inode(slot + ".bak"), old) << "the old file itself, not a copy";
        }
        // What is no regular file at the name is not kept.
        const std::string linked = slot + "-link";
        fs::create_symlink(slot, linked);
        ASSERT_EQ(write_keeping(linked, "four", &backup_error), 1);
        EXPECT_FALSE(fs::exists(linked + ".bak"));
        EXPECT_EQ(read_text(slot), "three");
    }
    EXPECT_TRUE(temporary_files().empty());

    // A backup name too long to write: the new file is written, without it.
    std::string folder = root;
    while (folder.size() + 201 + 40 < WRITABLE_PATH_MAX)
        folder += "/" + std::string(199, 'd');
    fs::create_directories(folder);
    const std::string longest = folder + "/" + std::string(WRITABLE_PATH_MAX - folder.size() - 1, 'w');
    write_text(longest, "old");
    int backup_error = 0;
    EXPECT_EQ(write_keeping(longest, "new", &backup_error), 1);
    EXPECT_EQ(backup_error, ENAMETOOLONG);
    EXPECT_EQ(read_text(longest), "new");
}

// A new file that does not fit (a file size limit makes its write fail part
// way) changes neither the file nor its backup.
TEST_F(KeptBackup, NewFileThatCannotBeWrittenLeavesBothAsTheyWere)
{
    const std::string payload(256 * 1024, 'n');
    for (const auto& mode : link_modes) {
        SCOPED_TRACE(mode.name);
        links_refused = mode.links_refused;
        const std::string slot = at(std::string(mode.links_refused ? "vfat" : "ext4") + "-autosave.fest");
        write_text(slot + ".bak", "older");
        write_text(slot, "old");
        const ino_t old = inode(slot), older = inode(slot + ".bak");
        int result = 0, cause = 0;
        {
            const small_file_size_limit limit(16 * 1024);
            int backup_error = 0;
            result = write_file_atomic_keeping(slot.c_str(), payload.data(), payload.size(), (slot + ".bak").c_str(),
                                               &backup_error);
            cause = errno;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(cause, EFBIG);
        EXPECT_EQ(read_text(slot), "old");
        EXPECT_EQ(read_text(slot + ".bak"), "older");
        EXPECT_EQ(inode(slot), old);
        EXPECT_EQ(inode(slot + ".bak"), older);
    }
    EXPECT_TRUE(temporary_files().empty());
}

// A writer killed at any moment leaves a whole file under the file's name,
// or (without hard links, between its two renames) under the backup's; the
// backup is whole when it is there. What the killed writer left behind is
// all the clean-up's to remove.
TEST_F(KeptBackup, WriterKilledAtAnyMomentLeavesAWholeFileUnderEitherName)
{
    constexpr size_t SIZE = 192 * 1024;
    const auto contents = [](unsigned version) { return std::string(SIZE, char('a' + version % 26)); };
    const auto whole = [&](const std::string& text) { return text.size() == SIZE && text == contents(text[0] - 'a'); };
    std::mt19937 random(51);
    for (const auto& mode : link_modes) {
        SCOPED_TRACE(mode.name);
        links_refused = mode.links_refused;
        const std::string slot = at(std::string(mode.links_refused ? "vfat" : "ext4") + "-slot07.fest");
        ASSERT_EQ(write_file_atomic(slot.c_str(), contents(0).data(), SIZE), 1);
        int missing = 0;
        for (int round = 0; round < 100; round++) {
            const useconds_t moment = useconds_t(random() % 4000);
            SCOPED_TRACE(moment);
            int written[2];
            ASSERT_EQ(pipe(written), 0);
            const pid_t writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (unsigned version = 1;; version++) {
                    const std::string text = contents(version);
                    write_file_atomic_keeping(slot.c_str(), text.data(), SIZE, (slot + ".bak").c_str(), nullptr);
                    const char done = 1;
                    (void)!write(written[1], &done, 1);
                }
            }
            char done = 0;
            ASSERT_EQ(read(written[0], &done, 1), 1);
            usleep(moment);
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            close(written[0]);
            close(written[1]);
            const bool at_slot = fs::exists(slot);
            missing += !at_slot;
            EXPECT_TRUE(at_slot ? whole(read_text(slot)) : whole(read_text(slot + ".bak")));
            EXPECT_TRUE(!fs::exists(slot + ".bak") || whole(read_text(slot + ".bak")));
            if (!at_slot)  // as the next save finds it
                fs::rename(slot + ".bak", slot);
        }
        if (!mode.links_refused) {
            EXPECT_EQ(missing, 0) << "with hard links the file's name always holds one";
        }
    }
    // Every writer is gone: the temporary files and links they left are stale.
    remove_stale_temporaries(root.c_str(), time(nullptr) + 3600);
    EXPECT_TRUE(temporary_files().empty());
}

}  // namespace
