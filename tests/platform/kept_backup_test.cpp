// The atomic writer that keeps the file it replaces as a backup: by a second
// name, only once the new file is whole, with and without hard links (a
// file system such as vfat has none); a writer killed or failing at any
// step leaves, once the next start has finished its save, a whole file at
// the file's name and the one it replaced as the backup.
#include "platform/file_saving.h"
#include "platform/interrupted_saves.h"
#include "platform/temporary_files.h"
#include "platform/writer_lock.h"

#include "tests/ended_process.h"
#include "tests/platform/refused_locks.h"
#include "tests/small_file_size_limit.h"
#include "tests/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// While set, hard links are refused as a file system without them refuses
// them.
std::atomic<bool> links_refused{false};

// The links and renames of the writer counted from 1: at the one numbered
// kill_at the process ends before it is made (a kill at that step); the one
// numbered fail_at fails with EIO, as does each from fail_from on. 0 for none.
std::atomic<int> name_steps{0};
std::atomic<int> kill_at{0};
std::atomic<int> fail_at{0};
std::atomic<int> fail_from{0};
// How long each link and rename waits before it is made, in microseconds.
std::atomic<unsigned> step_delay_us{0};
// Called before each link and rename, when set.
void (*step_hook)() = nullptr;

// Whether the next link or rename goes ahead (false with errno when it fails).
bool step_goes_ahead()
{
    const int step = ++name_steps;
    if (step_hook)
        step_hook();
    if (step_delay_us)
        usleep(step_delay_us);
    if (step == kill_at)
        _exit(0);
    if (step == fail_at || (fail_from != 0 && step >= fail_from)) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

// Take the place of the C library's link and rename for the writer in this
// program.
extern "C" int link(const char* from, const char* to)
{
    if (!step_goes_ahead())
        return -1;
    if (links_refused) {
        errno = EPERM;
        return -1;
    }
    return int(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int rename(const char* from, const char* to)
{
    if (!step_goes_ahead())
        return -1;
    return int(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

// A file of one letter repeated: what the writers below write whole.
bool one_letter_file(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return !text.empty() && text.find_first_not_of(text[0]) == std::string::npos;
}

// A save of text at path as the program saves a slot: every file is kept,
// and a killed save's new file is whole when it is one letter repeated; its
// result, the reason the old file was not kept in *backup_error.
int write_keeping(const std::string& path, const std::string& text, int* backup_error)
{
    backup_save save;
    save.is_whole = one_letter_file;
    const int written = write_file_keeping_backup(path.c_str(), text.data(), text.size(), &save);
    *backup_error = save.backup_error;
    return written;
}

class KeptBackup : public temp_folder_test {
protected:
    void TearDown() override
    {
        links_refused = false;
        kill_at = 0;
        fail_at = 0;
        fail_from = 0;
        step_delay_us = 0;
        step_hook = nullptr;
        temp_folder_test::TearDown();
    }
    static ino_t inode(const std::string& path)
    {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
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
            result = write_keeping(slot, payload, &backup_error);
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

// A writer killed at any moment leaves, once the next start has finished
// its save, a whole file under the file's name and a whole backup. What the
// killed writer left behind is all the clean-up's to remove.
TEST_F(KeptBackup, WriterKilledAtAnyMomentLeavesAWholeFileAtItsName)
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
                    int backup_error = 0;
                    write_keeping(slot, text, &backup_error);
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
            if (!mode.links_refused) {
                EXPECT_TRUE(fs::exists(slot)) << "with hard links the file's name always holds one";
            }
            finish_interrupted_saves(root.c_str(), one_letter_file);  // as the next start does
            EXPECT_TRUE(whole(read_text(slot)));
            EXPECT_TRUE(whole(read_text(slot + ".bak")));
        }
    }
    // Every writer is gone: the temporary files and links they left are stale.
    finish_interrupted_saves(root.c_str(), one_letter_file);
    remove_stale_temporaries(root.c_str(), time(nullptr) + 3600);
    EXPECT_TRUE(temporary_files().empty());
}

// Every link and rename a save makes, with hard links and without: a kill
// before each (and after the last), a failure of each alone, and of each
// and every one behind it. Once the next start has finished the save and swept up, the
// file's name holds the new file or the old one, and the backup the file the
// name's file replaced; a failed save leaves both as they were.
TEST_F(KeptBackup, KillOrFailureAtEveryStepLosesNoFile)
{
    enum class outcome { old_kept, new_written, new_without_backup };
    struct step_case {
        bool links_refused;
        int step;  // the link or rename, counted from 1
        const char* what;
        outcome killed, failing_once, failing_on;
    };
    constexpr outcome old_kept = outcome::old_kept, written = outcome::new_written,
                      unkept = outcome::new_without_backup;
    const step_case cases[] = {
        {false, 1, "link the old file beside the backup", old_kept, unkept, old_kept},
        {false, 2, "rename the new file over the file", old_kept, old_kept, old_kept},
        {false, 3, "rename the link over the backup", written, unkept, unkept},
        {false, 4, "(after the last step)", written, written, written},
        {true, 1, "link, refused", old_kept, unkept, old_kept},
        {true, 2, "rename the old file beside the backup", old_kept, unkept, old_kept},
        // Failing on, the old file cannot be moved back: the next start does.
        {true, 3, "rename the new file into the emptied name", written, old_kept, old_kept},
        {true, 4, "rename the old file over the backup", written, unkept, unkept},
        {true, 5, "(after the last step)", written, written, written},
    };
    enum class fault { kill, failure, failures_on };
    const std::string slot = at("slot02.fest"), backup = slot + ".bak";
    for (const step_case& c : cases) {
        for (const fault f : {fault::kill, fault::failure, fault::failures_on}) {
            const char* fault_names[] = {"killed", "failing", "failing on"};
            SCOPED_TRACE(std::string(c.links_refused ? "no hard links, " : "hard links, ") + fault_names[int(f)]
                         + " at step " + std::to_string(c.step) + ": " + c.what);
            write_text(backup, "ccc");
            write_text(slot, "bbb");
            links_refused = c.links_refused;
            name_steps = 0;
            const pid_t writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                (f == fault::kill ? kill_at : f == fault::failure ? fail_at : fail_from) = c.step;
                int backup_error = 0;
                const int written = write_keeping(slot, "aaa", &backup_error);
                _exit(written ? (backup_error ? 2 : 1) : 0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            ASSERT_TRUE(WIFEXITED(status));
            links_refused = false;
            // The next start, an hour on.
            finish_interrupted_saves(root.c_str(), one_letter_file);
            remove_stale_temporaries(root.c_str(), time(nullptr) + 3600);
            const outcome expected = f == fault::kill ? c.killed : f == fault::failure ? c.failing_once : c.failing_on;
            if (f != fault::kill) {
                const int result[] = {0, 1, 2};
                EXPECT_EQ(WEXITSTATUS(status), result[int(expected)]) << "0 failed, 1 kept, 2 written without backup";
            }
            EXPECT_EQ(read_text(slot), expected == outcome::old_kept ? "bbb" : "aaa");
            EXPECT_EQ(read_text(backup), expected == outcome::new_written ? "bbb" : "ccc");
            EXPECT_TRUE(temporary_files().empty());
        }
    }
}

// What a dead writer left of a save, finished at a later start
// (finish_interrupted_saves) or before a later save or delete of the file
// (finish_interrupted_saves_of): decided by what the files are, whatever
// their times say (a file restored with its old time, a clock behind). Each
// case is tried with the second name the oldest, the newest and as old as
// the others, and all written just now (a second name of the file goes at
// once). Texts: "ooo" the file, "bbb" its backup, "aaa" the file the killed
// save replaced (its second name), "nnn" the killed save's new file.
TEST_F(KeptBackup, LeftoversAreFinishedByWhatTheFilesAreNeverByTheirTimes)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    enum standing { none, a_file, link_to_aside };
    const struct {
        const char* what;
        bool new_file, second_name;  // left under their temporary names
        standing own, backup;
        const char *own_after, *backup_after;
        int put_back;
    } cases[] = {
        {"killed before the link", true, false, a_file, a_file, "ooo", "bbb", 0},
        {"killed before the new file took the name", true, true, link_to_aside, a_file, "aaa", "bbb", 0},
        {"the new file took the name", false, true, a_file, a_file, "ooo", "aaa", 1},
        {"the new file took the name, no backup yet", false, true, a_file, none, "ooo", "aaa", 1},
        {"a second name of the backup", false, true, a_file, link_to_aside, "ooo", "aaa", 0},
        {"nothing at the file's name (no hard links)", true, true, none, a_file, "nnn", "aaa", 2},
        {"nothing at the file's name, no new file", false, true, none, a_file, "aaa", "bbb", 1},
    };
    const time_t now = time(nullptr);
    const struct {
        const char* what;
        time_t aside, others;
    } orders[] = {
        {"second name years older", now - 3 * 365 * 86400, now - 60},
        {"second name an hour ahead", now + 3600, now - 60},
        {"all of one time", now - 120, now - 120},
        {"all just now", now, now},
    };
    const auto make = [](const std::string& path, const char* text, time_t when) {
        write_text(path, text);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    int number = 0;
    for (const bool one_file : {false, true}) {
        for (const auto& c : cases) {
            for (const auto& order : orders) {
                SCOPED_TRACE(std::string(one_file ? "one file's: " : "the folder's: ") + c.what + ", " + order.what);
                const std::string own = at("slot" + std::to_string(++number) + ".fest"), backup = own + ".bak";
                const std::string writer = ".rq7k-" + std::to_string(dead);
                const std::string aside = backup + writer + "-2.tmp", fresh = own + writer + "-1.tmp";
                if (c.second_name)
                    make(aside, "aaa", order.aside);
                const std::pair<standing, std::string> placed[] = {{c.own, own}, {c.backup, backup}};
                for (const auto& [what, path] : placed) {
                    if (what == a_file)
                        make(path, path == own ? "ooo" : "bbb", order.others);
                    else if (what == link_to_aside)
                        fs::create_hard_link(aside, path);
                }
                if (c.new_file)
                    make(fresh, "nnn", order.others);
                EXPECT_EQ(one_file ? finish_interrupted_saves_of(own.c_str(), one_letter_file)
                                   : finish_interrupted_saves(root.c_str(), one_letter_file),
                          c.put_back);
                EXPECT_EQ(read_text(own), c.own_after);
                EXPECT_EQ(read_text(backup), c.backup_after);
                EXPECT_FALSE(fs::exists(aside));
                EXPECT_FALSE(fs::exists(fresh));
            }
        }
    }
}

// The files of a save that runs are its own: neither a start nor another
// save of the file touches them, however old they are, and that other save
// fails (EBUSY) and changes nothing, for the two would each replace the file
// the other keeps. A save locks its new file first and its second name a
// moment later: the new file's lock alone keeps both. Where the file system
// keeps no locks, a writer whose pid runs keeps its files, and a save goes
// on beside them.
TEST_F(KeptBackup, ASaveThatRunsKeepsItsFilesAndEndsAnotherSaveOfTheFile)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    const struct {
        const char* what;
        bool without_locks, aside_locked;
    } cases[] = {
        {"both files locked", false, true},
        {"the new file alone locked", false, false},
        {"no file locks, the writer's pid runs", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(root))
            fs::remove_all(entry.path());
        const refused_file_locks refused(c.without_locks);
        // Where locks tell, the pid in the names is no process's.
        const std::string own = at("slot01.fest"), backup = own + ".bak";
        const std::string writer = ".rq7k-" + std::to_string(c.without_locks ? getpid() : dead);
        const std::string aside = backup + writer + "-2.tmp", fresh = own + writer + "-1.tmp";
        const std::pair<std::string, const char*> files[] = {
            {own, "ooo"}, {backup, "bbb"}, {aside, "aaa"}, {fresh, "nnn"}};
        const timespec old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
        for (const auto& [path, text] : files) {
            write_text(path, text);
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0) << path;
        }
        std::vector<int> held;
        for (const std::string& path : c.aside_locked ? std::vector{fresh, aside} : std::vector{fresh}) {
            held.push_back(open(path.c_str(), O_RDWR | O_CLOEXEC));
            EXPECT_EQ(lock_as_writer(held.back()), c.without_locks ? lock_try::refused : lock_try::taken);
        }
        EXPECT_EQ(finish_interrupted_saves(root.c_str(), one_letter_file), 0);
        EXPECT_EQ(finish_interrupted_saves_of(own.c_str(), one_letter_file), 0);
        for (const auto& [path, text] : files)
            EXPECT_EQ(read_text(path), text) << path;

        int backup_error = 0;
        errno = 0;
        const int saved = write_keeping(own, "sss", &backup_error);
        const int cause = errno;
        EXPECT_EQ(saved, c.without_locks ? 1 : 0);
        if (!c.without_locks) {
            EXPECT_EQ(cause, EBUSY);
        }
        EXPECT_EQ(read_text(own), c.without_locks ? "sss" : "ooo");
        EXPECT_EQ(read_text(backup), c.without_locks ? "ooo" : "bbb");
        EXPECT_EQ(read_text(aside), "aaa");
        EXPECT_EQ(read_text(fresh), "nnn");
        EXPECT_EQ(temporary_files().size(), 2u) << "the save left no file of its own";
        for (const int fd : held)
            close(fd);
    }
}

// A finisher between its look at a killed save's files and its finishing of
// them (here the look made by hand, as a start that is stopped there): the
// files are its alone. Another finisher's look finds them taken, and a save
// of the file fails (EBUSY) and changes nothing; were it to finish them as
// well, the save's own second name of the file could come to stand at the
// name the first finisher is about to remove, and the slot's old state would
// go with it. Once the finisher is done the next save goes through.
TEST_F(KeptBackup, AFinisherAloneFinishesTheFilesItHolds)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    const std::string own = at("slot01.fest"), backup = own + ".bak";
    const std::string writer = ".rq7k-" + std::to_string(dead);
    const std::string aside = backup + writer + "-2.tmp", fresh = own + writer + "-1.tmp";
    write_text(own, "ooo");
    write_text(backup, "bbb");
    write_text(fresh, "nnn");
    fs::create_hard_link(own, aside);  // killed after the link
    const int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    auto finisher = std::make_unique<leftover_look>();
    ASSERT_EQ(finisher->look(dir, fs::path(aside).filename().c_str()), writer_seen::gone);
    leftover_look other;
    EXPECT_EQ(other.look(dir, fs::path(aside).filename().c_str()), writer_seen::running);
    EXPECT_FALSE(other.holds());
    close(dir);

    int backup_error = 0;
    errno = 0;
    EXPECT_EQ(write_keeping(own, "sss", &backup_error), 0);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(finish_interrupted_saves(root.c_str(), one_letter_file), 0);
    EXPECT_EQ(read_text(own), "ooo");
    EXPECT_EQ(read_text(backup), "bbb");
    EXPECT_EQ(inode(aside), inode(own)) << "the killed save's second name stands";

    finisher.reset();
    EXPECT_EQ(write_keeping(own, "sss", &backup_error), 1);
    EXPECT_EQ(read_text(own), "sss");
    EXPECT_EQ(read_text(backup), "ooo");
    EXPECT_TRUE(temporary_files().empty());
}

// A name that passes to another file while a finisher works on the file it
// named (here in the finisher's check of the new file, as a process that
// keeps no locks could do it): the finisher neither moves nor removes the
// other file, and finishes the rest. Killed with nothing at the file's name
// (no hard links), the old file goes back to it.
TEST_F(KeptBackup, AFinisherLeavesANameThatPassedToAnotherFile)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    const std::string own = at("slot01.fest"), backup = own + ".bak";
    const std::string writer = ".rq7k-" + std::to_string(dead);
    static std::string fresh;
    fresh = own + writer + "-1.tmp";
    const std::string aside = backup + writer + "-2.tmp";
    write_text(backup, "bbb");
    write_text(aside, "ooo");
    write_text(fresh, "nnn");
    const whole_file_check replacing = [](const char* path) {
        // Another file takes the name: removed, and made anew.
        if (fresh == path) {
            unlink(path);
            write_text(path, "mmm");
        }
        return one_letter_file(path);
    };
    finish_interrupted_saves(root.c_str(), replacing);
    EXPECT_EQ(read_text(fresh), "mmm") << "the other file stands at its name";
    EXPECT_EQ(read_text(own), "ooo") << "the old file is back at the file's name";
    EXPECT_EQ(read_text(backup), "bbb");
    EXPECT_FALSE(fs::exists(aside));
}

// A save whose own temporary name passed to another file meanwhile (here at
// its link, as a process that keeps no locks could do it) puts nothing in
// place and removes nothing of that file: it fails with ENOENT, and the file
// and its backup stay as they were.
TEST_F(KeptBackup, ASaveLeavesItsOwnNameWhenItPassedToAnotherFile)
{
    const std::string own = at("slot01.fest"), backup = own + ".bak";
    write_text(own, "ooo");
    write_text(backup, "bbb");
    static std::string taken;
    static std::string folder;
    folder = root;
    step_hook = [] {
        // The new file of this save is the one temporary file of the slot.
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().string();
            if (taken.empty() && name.find("slot01.fest.rq7k-") != std::string::npos) {
                unlink(name.c_str());
                write_text(name, "mmm");
                taken = name;
            }
        }
    };
    taken.clear();
    int backup_error = 0;
    errno = 0;
    EXPECT_EQ(write_keeping(own, "sss", &backup_error), 0);
    EXPECT_EQ(errno, ENOENT);
    step_hook = nullptr;
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(read_text(taken), "mmm");
    EXPECT_EQ(read_text(own), "ooo");
    EXPECT_EQ(read_text(backup), "bbb");
}

// A file that cannot be opened tells nothing of its writer: a start with no
// descriptor to spare (a process of its own, every descriptor taken but the
// one its listing of the folder needs) leaves the files of a save that runs,
// whatever their pid says.
TEST_F(KeptBackup, FilesThatCannotBeOpenedAreLeftToTheirWriter)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    const std::string own = at("slot01.fest"), backup = own + ".bak";
    const std::string writer = ".rq7k-" + std::to_string(dead);  // no process's: by its pid, gone
    const std::string aside = backup + writer + "-2.tmp", fresh = own + writer + "-1.tmp";
    write_text(own, "ooo");
    write_text(backup, "bbb");
    write_text(fresh, "nnn");
    fs::create_hard_link(own, aside);
    const timespec old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    std::vector<int> held;
    for (const std::string& path : {fresh, aside}) {
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        held.push_back(open(path.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_EQ(lock_as_writer(held.back()), lock_try::taken);
    }
    const pid_t start = fork();
    ASSERT_GE(start, 0);
    if (start == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        rlimit few{};
        getrlimit(RLIMIT_NOFILE, &few);
        few.rlim_cur = std::min<rlim_t>(few.rlim_max, 1024);
        setrlimit(RLIMIT_NOFILE, &few);
        const int any = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int last = any;
        for (int fd; (fd = dup(any)) >= 0;)
            last = fd;
        close(last);
        // One descriptor is free, for the folder's listing.
        DIR* listing = opendir(root.c_str());
        const bool one_free = listing && open("/dev/null", O_RDONLY | O_CLOEXEC) < 0 && errno == EMFILE;
        if (listing)
            closedir(listing);
        if (!one_free)
            _exit(2);
        const int put_back = finish_interrupted_saves(root.c_str(), one_letter_file);
        const int removed = remove_stale_temporaries(root.c_str(), time(nullptr));
        _exit(put_back == 0 && removed == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(start, &status, 0), start);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_text(fresh), "nnn");
    EXPECT_EQ(inode(aside), inode(own));
    for (const int fd : held)
        close(fd);
}

// A slot restored from its backup by a hard link (ln -f slot.bak slot): both
// names are one file. A rename between two names of one file does nothing,
// so the save's second name of it must go by itself; else it would stay,
// and a later start would put it over a newer backup.
TEST_F(KeptBackup, SaveOverAFileThatIsItsOwnBackupLeavesNoSecondName)
{
    const std::string slot = at("slot01.fest"), backup = slot + ".bak";
    write_text(backup, "rrr");
    fs::create_hard_link(backup, slot);
    int backup_error = -1;
    ASSERT_EQ(write_keeping(slot, "fff", &backup_error), 1);
    EXPECT_EQ(backup_error, 0);
    EXPECT_TRUE(temporary_files().empty());
    ASSERT_EQ(write_keeping(slot, "ggg", &backup_error), 1);
    EXPECT_TRUE(temporary_files().empty());
    finish_interrupted_saves(root.c_str(), one_letter_file);  // the next start
    EXPECT_EQ(read_text(slot), "ggg");
    EXPECT_EQ(read_text(backup), "fff");
}

// Two processes saving one file in the same moment, each link and rename
// slowed so that their saves overlap, with hard links and without: a save
// that meets the other's fails with EBUSY; each save that succeeded stands
// at the file's name or as its backup, and no file of either is left.
TEST_F(KeptBackup, TwoSavesOfOneFileAtOnceLoseNoSaveThatSucceeded)
{
    int overlapping = 0;
    for (const auto& mode : link_modes) {
        SCOPED_TRACE(mode.name);
        const std::string slot = at(std::string(mode.links_refused ? "vfat" : "ext4") + "-slot03.fest");
        for (int round = 0; round < 20; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            write_text(slot + ".bak", "ppp");
            write_text(slot, "qqq");
            int go[2], told[2];
            ASSERT_EQ(pipe(go), 0);
            ASSERT_EQ(pipe(told), 0);
            pid_t savers[2];
            for (int i = 0; i < 2; i++) {
                savers[i] = fork();
                ASSERT_GE(savers[i], 0);
                if (savers[i] == 0) {
                    prctl(PR_SET_PDEATHSIG, SIGKILL);
                    links_refused = mode.links_refused;
                    step_delay_us = 2000;
                    char start = 0;
                    (void)!read(go[0], &start, 1);
                    const char letter = char('x' + i);
                    int backup_error = 0;
                    const int saved = write_keeping(slot, std::string(3, letter), &backup_error);
                    // The letter when saved, '!' when it failed with EBUSY, '?' otherwise.
                    const char result = saved ? letter : errno == EBUSY ? '!' : '?';
                    (void)!write(told[1], &result, 1);
                    _exit(0);
                }
            }
            ASSERT_EQ(write(go[1], "gg", 2), 2);
            std::string results;
            for (int i = 0; i < 2; i++) {
                char result = 0;
                ASSERT_EQ(read(told[0], &result, 1), 1);
                results += result;
                waitpid(savers[i], nullptr, 0);
            }
            for (const int fd : {go[0], go[1], told[0], told[1]})
                close(fd);
            overlapping += results.find('!') != std::string::npos;
            EXPECT_EQ(results.find('?'), std::string::npos) << results;
            const std::string standing = read_text(slot), kept = read_text(slot + ".bak");
            for (const char result : results) {
                if (result == 'x' || result == 'y') {
                    EXPECT_TRUE(standing == std::string(3, result) || kept == std::string(3, result))
                        << result << " saved: " << standing << " and " << kept << " stand";
                }
            }
            EXPECT_TRUE(temporary_files().empty());
        }
    }
    std::printf("%d of 40 rounds had one save meet the other\n", overlapping);
}

}  // namespace
