#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/dir_listing.h"
#include "platform/file_saving.h"
#include "platform/home_folder.h"
#include "platform/paths.h"
#include "platform/interrupted_saves.h"
#include "platform/temporary_files.h"
#include "platform/writer_lock.h"

#include "tests/ended_process.h"
#include "tests/ordinary_user.h"
#include "tests/platform/refused_locks.h"
#include "tests/small_file_size_limit.h"
#include "tests/temp_folder.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_of(const dir_entry* entries, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::string(entries[i].name) + (entries[i].is_dir ? "/" : ""));
    return names;
}

TEST(PathText, JoinsFoldersAndNames)
{
    const struct {
        const char* folder;
        const char* name;
        const char* out;
    } cases[] = {
        {"dir", "a.txt", "dir/a.txt"},
        {"dir/", "a.txt", "dir/a.txt"},
        {"/", "a.txt", "/a.txt"},
        {"", "a.txt", "a.txt"},  // never the root for an empty folder
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(path_join(out, sizeof out, c.folder, c.name), 1);
        EXPECT_STREQ(out, c.out) << c.folder;
    }
    char small[8];
    EXPECT_EQ(path_join(small, sizeof small, "folder", "a.txt"), 0);
    EXPECT_EQ(path_join(small, sizeof small, "ab", "cdefg"), 0);  // 8 bytes + NUL
    EXPECT_EQ(path_join(small, sizeof small, "ab", "cdef"), 1);
}

TEST(PathText, TakesPathsApart)
{
    const struct {
        const char* path;
        const char* base;
        const char* dir;
    } cases[] = {
        {"/roms/game.zip", "game.zip", "/roms"},
        {"/game.zip", "game.zip", "/"},
        {"game.zip", "game.zip", ""},
        {"a/b/", "", "a/b"},
        {"/", "", "/"},
        {"a\\b.zip", "a\\b.zip", ""},  // a backslash is part of a name here
    };
    for (const auto& c : cases) {
        char dir[64];
        path_dirname(c.path, dir, sizeof dir);
        EXPECT_STREQ(path_basename(c.path), c.base) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
    }
}

TEST(PathText, FullPathsAreLexical)
{
    char cwd[PATH_CAPACITY];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) == "/" ? "" : cwd;
    const struct {
        const char* path;
        std::string full;
    } cases[] = {
        {"/x/./y//../z", "/x/z"},
        {"/../..", "/"},
        {"/a/b/", "/a/b"},
        {"not/there/yet.zip", here + "/not/there/yet.zip"},
        {".", here.empty() ? "/" : here},
        {"sub/../..", fs::path(cwd).parent_path().string()},
    };
    for (const auto& c : cases) {
        char out[PATH_CAPACITY];
        EXPECT_EQ(path_full(c.path, out, sizeof out), 1);
        EXPECT_EQ(std::string(out), c.full) << c.path;
    }

    char inplace[PATH_CAPACITY] = "/a/../b";
    EXPECT_EQ(path_full(inplace, inplace, sizeof inplace), 1);
    EXPECT_STREQ(inplace, "/b");

    char small[6];
    EXPECT_EQ(path_full("/long/path", small, sizeof small), 0);
    EXPECT_STREQ(small, "/long");  // copied unchanged, cut at the size
    char empty[8] = "junk";
    EXPECT_EQ(path_full("", empty, sizeof empty), 0);
    EXPECT_STREQ(empty, "");
}

using PlatformFiles = temp_folder_test;

TEST_F(PlatformFiles, TellsFilesFromFolders)
{
    write_text(at("file"), "x");
    fs::create_directory(at("dir"));
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink(at("file"), at("link"));
    const struct {
        const char* name;
        int is_file;
        int is_dir;
        int is_regular;
        int is_non_regular;
    } cases[] = {
        {"file", 1, 0, 1, 0}, {"dir", 0, 1, 0, 1}, {"fifo", 1, 0, 0, 1}, {"link", 1, 0, 1, 1}, {"missing", 0, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_file(at(c.name).c_str()), c.is_file) << c.name;
        EXPECT_EQ(path_is_dir(at(c.name).c_str()), c.is_dir) << c.name;
        EXPECT_EQ(path_is_regular(at(c.name).c_str()), c.is_regular) << c.name;
        EXPECT_EQ(path_itself_is_non_regular(at(c.name).c_str()), c.is_non_regular) << c.name;
    }
    const std::string too_long(PATH_CAPACITY, 'a');
    EXPECT_EQ(path_is_file(too_long.c_str()), 0);
    EXPECT_EQ(path_is_regular(too_long.c_str()), 0);
    EXPECT_EQ(path_itself_is_non_regular(too_long.c_str()), 0);
    EXPECT_EQ(fopen_utf8(too_long.c_str(), "rb"), nullptr);
    EXPECT_EQ(fopen_utf8(at("file").c_str(), "rb+++++++"), nullptr);
}

// A folder can be listed when it may be read and searched; anything else is
// refused with its cause. Root is never refused, so the permissions are
// asked as an ordinary user, of folders whose owner and others have the same
// rights.
TEST_F(PlatformFiles, TellsWhichFoldersCanBeListed)
{
    write_text(at("file"), "x");
    fs::create_directory(at("dir"));
    fs::create_directory_symlink(at("dir"), at("link"));
    const std::string too_long(PATH_CAPACITY, 'a');
    const struct {
        std::string path;
        int cause;  // 0: listable
    } cases[] = {
        {at("dir"), 0}, {at("link"), 0}, {at("file"), ENOTDIR}, {at("missing"), ENOENT}, {too_long, ENAMETOOLONG}};
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(path_is_listable_dir(c.path.c_str()), c.cause == 0 ? 1 : 0) << c.path;
        if (c.cause) {
            EXPECT_EQ(errno, c.cause) << c.path;
        }
    }

    using p = fs::perms;
    const struct {
        const char* name;
        fs::perms rights;
        const char* told;
    } folders[] = {{"read and search", p::owner_read | p::owner_exec | p::others_read | p::others_exec, "1"},
                   {"none", p::none, "0 EACCES"},
                   {"read only", p::owner_read | p::others_read, "0 EACCES"},
                   {"search only", p::owner_exec | p::others_exec, "0 EACCES"}};
    fs::permissions(root, p::owner_all | p::others_read | p::others_exec);
    for (const auto& f : folders) {
        fs::create_directory(at(f.name));
        fs::permissions(at(f.name), f.rights);
    }
    const std::optional<std::string> told = as_ordinary_user([&] {
        std::string text;
        for (const auto& f : folders) {
            errno = 0;
            const int listable = path_is_listable_dir(at(f.name).c_str());
            text += std::string(f.name) + ": " + std::to_string(listable) + (errno == EACCES ? " EACCES" : "") + "; ";
        }
        return text;
    });
    if (!told)
        GTEST_SKIP() << "no ordinary user to run as";
    std::string expected;
    for (const auto& f : folders)
        expected += std::string(f.name) + ": " + f.told + "; ";
    EXPECT_EQ(*told, expected);
}

TEST_F(PlatformFiles, MakesFolderChains)
{
    EXPECT_EQ(make_dirs(at("a/b/c/").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_EQ(make_dirs(at("a/b").c_str()), 1);  // existing

    write_text(at("file"), "x");
    // A file in the way, at the folder's name or on the way to it.
    for (const char* blocked : {"file", "file/sub", "file/sub/deeper"}) {
        errno = 0;
        EXPECT_EQ(make_dirs(at(blocked).c_str()), 0) << blocked;
        EXPECT_EQ(errno, ENOTDIR) << blocked;
    }
    EXPECT_EQ(make_dirs(""), 0);

    std::string too_long = at(std::string(PATH_CAPACITY, 'd'));
    EXPECT_EQ(make_dirs(too_long.c_str()), 0);

    // The reason is that of the first folder that could not be made, not of
    // the last one tried below it.
    fs::create_directory(at("locked"));
    fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(at("locked"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string below = at("locked/a/b/c");
    const std::optional<std::string> told = as_ordinary_user([&] {
        errno = 0;
        const int made = make_dirs(below.c_str());
        return std::to_string(made) + " " + std::strerror(errno);
    });
    if (!told)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*told, std::string("0 ") + std::strerror(EACCES));
    EXPECT_FALSE(fs::exists(at("locked/a")));
}

TEST_F(PlatformFiles, ReadsRegularFilesWhole)
{
    write_text(at("text"), "key=value");
    write_text(at("empty"), "");
    size_t size = 99;
    char* data = read_whole_file(at("text").c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 9u);
    EXPECT_STREQ(data, "key=value");
    std::free(data);

    data = read_whole_file(at("empty").c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], '\0');
    std::free(data);
}

TEST_F(PlatformFiles, TellsTheSizeOfAnOpenFile)
{
    write_text(at("text"), "key=value");
    write_text(at("empty"), "");
    for (const char* name : {"text", "empty"}) {
        FILE* file = fopen_read_regular(at(name).c_str());
        ASSERT_NE(file, nullptr) << name;
        uint64_t size = 99;
        EXPECT_EQ(open_file_size(file, &size), 1) << name;
        EXPECT_EQ(size, std::string(name) == "text" ? 9u : 0u) << name;
        std::fclose(file);
    }
}

TEST_F(PlatformFiles, RefusesWhatIsNotAReadableRegularFile)
{
    // A FIFO without a writer would block an ordinary open forever.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("dir"));
    {
        std::ofstream(at("huge")).close();
        fs::resize_file(at("huge"), uint64_t(1) << 31);  // sparse: 2 GiB
    }
    for (const char* name : {"fifo", "dir", "huge", "missing"}) {
        size_t size = 7;
        EXPECT_EQ(read_whole_file(at(name).c_str(), &size), nullptr) << name;
        EXPECT_EQ(size, 7u) << name;
    }
    EXPECT_EQ(read_whole_file("/dev/zero", nullptr), nullptr);
}

TEST_F(PlatformFiles, WritesFilesAtomically)
{
    const std::string target = at("settings.ini");
    write_text(target, "old");
    const std::string text = "new contents";
    EXPECT_EQ(write_file_atomic(target.c_str(), text.data(), text.size()), 1);
    EXPECT_EQ(read_text(target), text);

    EXPECT_EQ(write_file_atomic(at("fresh").c_str(), "", 0), 1);
    EXPECT_TRUE(fs::is_regular_file(at("fresh")));

    // Whatever stands at another writer's temporary name is left alone: the
    // pid-less name of earlier builds, and links at this process's own
    // names, which are never written through.
    write_text(target + ".tmp", "another writer's");
    write_text(at("victim"), "untouched");
    const int LINKS = 256;
    for (int i = 0; i < LINKS; ++i)
        fs::create_symlink(at("victim"), target + ".rq7k-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".tmp");
    int tries = 1;
    while (write_file_atomic(target.c_str(), "linked", 6) != 1 && tries < LINKS) {
        EXPECT_EQ(errno, EEXIST);
        ++tries;
    }
    EXPECT_EQ(read_text(target), "linked");
    EXPECT_EQ(read_text(at("victim")), "untouched");
    EXPECT_EQ(read_text(target + ".tmp"), "another writer's");
    fs::remove(target + ".tmp");
    int links = 0;
    for (const std::string& name : temporary_files())
        links += fs::is_symlink(name);
    EXPECT_EQ(links, LINKS);
    EXPECT_EQ(temporary_files().size(), size_t(LINKS)) << "only the links stay";
}

TEST_F(PlatformFiles, FailedAtomicWritesKeepThePreviousFile)
{
    const std::string payload(256 * 1024, 'n');
    const std::string target = at("slot01.fest");

    // The folder does not exist, or is a file. errno tells each failure's cause.
    EXPECT_EQ(write_file_atomic(at("missing/slot.fest").c_str(), "x", 1), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(at("missing")));
    write_text(at("plain"), "kept");
    EXPECT_EQ(write_file_atomic(at("plain/settings.ini").c_str(), "x", 1), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(read_text(at("plain")), "kept");

    // The rename fails: a folder with contents holds the target's name.
    fs::create_directories(at("busy/inner"));
    EXPECT_EQ(write_file_atomic(at("busy").c_str(), "x", 1), 0);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(at("busy/inner")));
    EXPECT_TRUE(temporary_files().empty());

    // A folder without write permission (root is never refused).
    if (geteuid() != 0) {
        fs::create_directory(at("locked"));
        write_text(at("locked/slot.fest"), "kept");
        fs::permissions(at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(write_file_atomic(at("locked/slot.fest").c_str(), "x", 1), 0);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(read_text(at("locked/slot.fest")), "kept");
        fs::permissions(at("locked"), fs::perms::owner_all);
    }

    // The disk fills up: a file size limit makes the writes fail part way.
    write_text(target, "previous");
    int result = 0, cause = 0;
    {
        const small_file_size_limit limit(16 * 1024);
        result = write_file_atomic(target.c_str(), payload.data(), payload.size());
        cause = errno;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cause, EFBIG) << "the cause of the failed write, not of the clean-up";
    EXPECT_EQ(read_text(target), "previous");
    EXPECT_TRUE(temporary_files().empty());

    // A target whose temporary name would not fit a path buffer.
    const std::string long_target = at(std::string(PATH_CAPACITY - root.size() - 4, 'l'));
    EXPECT_EQ(write_file_atomic(long_target.c_str(), "x", 1), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);

    // The longest path is the one whoever checks a path to be written checks
    // against, whatever the pid and counter: one byte more is refused before
    // anything is made, however short this process's temporary name would be.
    std::string folder = root;
    while (folder.size() + 201 + 40 < WRITABLE_PATH_MAX)
        folder += "/" + std::string(199, 'd');
    fs::create_directories(folder);
    const std::string longest = folder + "/" + std::string(WRITABLE_PATH_MAX - folder.size() - 1, 'w');
    ASSERT_EQ(longest.size(), WRITABLE_PATH_MAX);
    EXPECT_EQ(write_file_atomic(longest.c_str(), "x", 1), 1);
    EXPECT_EQ(read_text(longest), "x");
    const std::string over = longest + "w";
    EXPECT_EQ(write_file_atomic(over.c_str(), "x", 1), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_FALSE(fs::exists(over));
    EXPECT_TRUE(temporary_files().empty());
}

// Two processes replacing one file through the writer, as two instances of
// the program on one data folder do. Each writer has its own contents, of
// its own length, so a file that is neither is short or mixed.
class TwoWriters : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        target = at("slot05.fest");
        contents[0] = std::string(96 * 1024, 'a');
        contents[1] = std::string(64 * 1024, 'b');
        ASSERT_EQ(write_file_atomic(target.c_str(), contents[0].data(), contents[0].size()), 1);
    }
    void TearDown() override
    {
        stop_writers();
        temp_folder_test::TearDown();
    }

    void start_writers()
    {
        for (int w = 0; w < 2; ++w) {
            writers[w] = fork();
            ASSERT_GE(writers[w], 0);
            if (writers[w] == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
                for (;;)
                    write_file_atomic(target.c_str(), contents[w].data(), contents[w].size());
            }
        }
    }
    void stop_writers()
    {
        for (pid_t& writer : writers) {
            if (writer > 0) {
                kill(writer, SIGKILL);
                waitpid(writer, nullptr, 0);
            }
            writer = 0;
        }
    }
    bool whole() const
    {
        const std::string text = read_text(target);
        return text == contents[0] || text == contents[1];
    }

    std::string target;
    std::string contents[2];
    pid_t writers[2] = {0, 0};
};

TEST_F(TwoWriters, KilledAtRandomMomentsLeaveOneWholeFile)
{
    std::mt19937 rng(42);
    int broken = 0;
    for (int round = 0; round < 1000; ++round) {
        start_writers();
        usleep(useconds_t(rng() % 1500));
        stop_writers();
        broken += !whole();
    }
    EXPECT_EQ(broken, 0) << "rounds that left a short or mixed file";
}

TEST_F(TwoWriters, AReaderNeverSeesAShortFile)
{
    start_writers();
    int broken = 0;
    for (int read = 0; read < 3000; ++read)
        broken += !whole();
    stop_writers();
    EXPECT_EQ(broken, 0) << "reads of a short or mixed file";
}

// The sweep removes the writer's temporary files whose writer is gone: a
// writer that holds its lock on its file keeps it, whatever pid its name
// carries, and one that holds none keeps nothing. Where the file system
// keeps no locks the pid and the file's age decide: a writer that runs, or
// a file written less than a minute ago, keeps it.
TEST_F(PlatformFiles, RemovesTemporariesOnlyOfWritersThatNoLongerRun)
{
    const pid_t live = fork();  // a writer that runs on
    ASSERT_GE(live, 0);
    if (live == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        pause();
        _exit(0);
    }
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);

    const time_t now = time(nullptr);
    const auto name = [](const char* target, pid_t pid) {
        return std::string(target) + ".rq7k-" + std::to_string(pid) + "-3.tmp";
    };
    const std::string dead_pid = std::to_string(dead);
    // Every file was written two hours ago; locked ones are held as their
    // writer holds them.
    const struct {
        std::string name;
        bool locked, kept, kept_without_locks;
    } cases[] = {
        {name("slot01.fest", live), true, true, true},
        {name("slot04.fest", dead), false, false, false},
        {"slot09.fest.rq7k-" + dead_pid + "-4294967295.tmp", false, false, false},
        // Its lock tells, not its pid: no process has the pid, or another.
        {name("slot11.fest", dead), true, true, false},
        {name("slot12.fest", live), false, false, true},
        // The second name of a file a save replaced (a hard link keeps its
        // time of writing): the gone writer's finished as its backup, the
        // running one's left to it.
        {name("slot05.fest.bak", dead), false, false, false},
        {"slot05.fest.bak", false, true, true},
        {name("slot10.fest.bak", live), true, true, true},
        {"settings.ini", false, true, true},
        {"slot06.fest.bak", false, true, true},
        {"notes.1.2.txt", false, true, true},
        // The user's own files, whatever they end in: no name the writer makes.
        {"report.2024.12.tmp", false, true, true},
        {"holiday.2023.7.tmp", false, true, true},
        {"my-notes.tmp", false, true, true},
        {"shot.png.tmp", false, true, true},
        {"draft.1.tmp", false, true, true},
        {".rq7k-1-2.tmp", false, true, true},
        {"notes.rq7k-0" + dead_pid + "-3.tmp", false, true, true},
        {"notes.rq7k-" + dead_pid + "-03.tmp", false, true, true},
        {"notes.rq7k-+" + dead_pid + "-3.tmp", false, true, true},
        {"notes.rq7k-0-3.tmp", false, true, true},
        {"notes.rq7k-" + dead_pid + "-4294967296.tmp", false, true, true},
        {"notes.rq7k-" + dead_pid + "-3.TMP", false, true, true},
        {"notes.rq7k." + dead_pid + "-3.tmp", false, true, true},
        // An earlier build's form: a leftover costs room, a user's file lost costs the file.
        {"slot02.fest." + dead_pid + ".3.tmp", false, true, true},
    };
    for (const bool without_locks : {false, true}) {
        SCOPED_TRACE(without_locks ? "no file locks" : "file locks");
        for (const auto& entry : fs::directory_iterator(root))
            fs::remove_all(entry.path());
        const refused_file_locks refused(without_locks);
        std::vector<int> held;
        for (const auto& c : cases) {
            write_text(at(c.name), "x");
            const timespec times[2] = {{now - 7200, 0}, {now - 7200, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, at(c.name).c_str(), times, 0), 0) << c.name;
            if (c.locked) {
                held.push_back(open(at(c.name).c_str(), O_RDWR | O_CLOEXEC));
                EXPECT_EQ(lock_as_writer(held.back()), without_locks ? lock_try::refused : lock_try::taken);
            }
        }
        // Only regular files go: not a folder or a link at such a name.
        fs::create_directory(at(name("slot07.fest", dead)));
        fs::create_symlink(at("settings.ini"), at(name("slot08.fest", dead)));

        write_text(at("slot05.fest"), "new");
        write_text(at("slot10.fest"), "new");
        const std::string fresh = at(name("slot03.fest", dead));  // written less than a minute ago
        write_text(fresh, "x");
        EXPECT_EQ(finish_interrupted_saves(root.c_str(), nullptr), 1);
        EXPECT_EQ(remove_stale_temporaries(root.c_str(), now + 30), without_locks ? 3 : 4);
        EXPECT_EQ(fs::exists(fresh), without_locks);
        for (const auto& c : cases)
            EXPECT_EQ(fs::exists(at(c.name)), without_locks ? c.kept_without_locks : c.kept) << c.name;
        EXPECT_TRUE(fs::is_directory(at(name("slot07.fest", dead))));
        EXPECT_TRUE(fs::is_symlink(at(name("slot08.fest", dead))));
        for (const int fd : held)
            close(fd);
    }
    EXPECT_EQ(remove_stale_temporaries(at("missing").c_str(), now), 0);

    // A pid runs the file's writer only when it started before the file's
    // last change: a later process at that pid is another.
    EXPECT_TRUE(temporary_writer_may_run(live, now));
    EXPECT_FALSE(temporary_writer_may_run(dead, now));
    EXPECT_FALSE(temporary_writer_may_run(getpid(), now - 7 * 24 * 3600));

    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
}

// The clean-up knows the writer's temporary names by the writer's own rule:
// each name it forms, for any target, is taken with its pid.
TEST(TemporaryNames, EveryNameTheWriterFormsIsKnownAsOne)
{
    const struct {
        const char* target;
        long pid;
        unsigned counter;
    } cases[] = {
        {"slot01.fest", 1, 0}, {"settings.ini", 4194304, 4294967295u}, {"a.1.2", 77, 12}, {"x.tmp", 2147483647, 9},
        {".fest", 5, 5},
    };
    for (const auto& c : cases) {
        char name[PATH_CAPACITY];
        ASSERT_EQ(temporary_name(name, sizeof name, c.target, c.pid, c.counter), 1);
        long pid = 0;
        size_t target_length = 0;
        EXPECT_TRUE(parse_temporary_name(name, &target_length, &pid)) << name;
        EXPECT_EQ(pid, c.pid) << name;
        EXPECT_EQ(std::string(name, target_length), c.target);
    }
    char small[16];
    EXPECT_EQ(temporary_name(small, sizeof small, "settings.ini", 1, 0), 0);
}

TEST_F(PlatformFiles, ListsVisibleEntriesFoldersFirst)
{
    for (const char* name : {"b.zip", "A.zip", "c.ZIP", ".hidden", "_under", "Zed"})
        write_text(at(name), "x");
    fs::create_directory(at("roms"));
    fs::create_directory(at("Sub"));
    fs::create_directory(at(".config"));
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_symlink(at("nowhere"), at("dangling"));
    fs::create_symlink(at("b.zip"), at("link.zip"));
    fs::create_directory_symlink(at("roms"), at("more"));

    dir_entry* entries = nullptr;
    const int count = list_dir(root.c_str(), &entries);
    ASSERT_GE(count, 0);
    // ASCII folding to lower case puts '_' (0x5F) behind the letters' upper
    // case forms but before their lower case ones.
    EXPECT_EQ(names_of(entries, count), (std::vector<std::string>{"more/", "roms/", "Sub/", "_under", "A.zip", "b.zip",
                                                                  "c.ZIP", "link.zip", "Zed"}));
    std::free(entries);

    // Every visible name, whatever stands there.
    const int every = list_dir_every_name(root.c_str(), &entries);
    ASSERT_GE(every, 0);
    EXPECT_EQ(names_of(entries, every), (std::vector<std::string>{"more/", "roms/", "Sub/", "_under", "A.zip", "b.zip",
                                                                  "c.ZIP", "dangling", "link.zip", "pipe", "Zed"}));
    std::free(entries);
}

TEST_F(PlatformFiles, ListsLargeAndEmptyFolders)
{
    dir_entry* entries = nullptr;
    EXPECT_EQ(list_dir(root.c_str(), &entries), 0);
    EXPECT_NE(entries, nullptr);
    std::free(entries);

    for (int i = 0; i < 150; ++i)
        write_text(at(std::string("f").append(std::to_string(1000 + i))), "");
    const int count = list_dir((root + "/").c_str(), &entries);
    ASSERT_EQ(count, 150);
    EXPECT_STREQ(entries[0].name, "f1000");
    EXPECT_STREQ(entries[149].name, "f1149");
    std::free(entries);

    entries = nullptr;
    EXPECT_EQ(list_dir(at("missing").c_str(), &entries), -1);
    EXPECT_EQ(list_dir(at("f1000").c_str(), &entries), -1);
    EXPECT_EQ(entries, nullptr);
}

TEST(PlatformLocations, DrivesStartAtTheRoot)
{
    dir_entry* drives = nullptr;
    const int count = list_drives(&drives);
    ASSERT_GE(count, 1);
    EXPECT_STREQ(drives[0].name, "/");
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(drives[i].is_dir, 1);
        EXPECT_EQ(drives[i].name[0], '/');
        EXPECT_TRUE(fs::is_directory(drives[i].name)) << drives[i].name;
    }
    std::free(drives);
}

TEST(PlatformLocations, HomeFolderFromHomeElsePasswordDatabase)
{
    const char* saved = std::getenv("HOME");
    const std::string saved_home = saved ? saved : "";

    setenv("HOME", "/home/player", 1);
    char out[64] = "untouched";
    EXPECT_EQ(home_dir(out, sizeof out), 1);
    EXPECT_STREQ(out, "/home/player");
    char small[8] = "keep";
    EXPECT_EQ(home_dir(small, sizeof small), 0);
    EXPECT_STREQ(small, "keep");

    unsetenv("HOME");
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_dir && *pw->pw_dir == '/') {
        EXPECT_EQ(home_dir(out, sizeof out), 1);
        EXPECT_STREQ(out, pw->pw_dir);
    }

    // An empty or relative HOME would name a folder below the working folder:
    // the account's home folder takes its place, and only an absolute one.
    static const char* account = nullptr;
    const account_home_lookup saved_lookup = home_dir_account_lookup;
    home_dir_account_lookup = [](char* to, size_t size) {
        return account ? std::snprintf(to, size, "%s", account) < int(size) : 0;
    };
    const struct {
        const char* home;
        const char* account;
        const char* found;
    } cases[] = {
        {"", "/home/acct", "/home/acct"}, {"rel", "/home/acct", "/home/acct"}, {"./x", "/home/acct", "/home/acct"},
        {"", "relative", nullptr},        {"rel", nullptr, nullptr},           {"/home/env", "/home/acct", "/home/env"},
    };
    for (const auto& c : cases) {
        setenv("HOME", c.home, 1);
        account = c.account;
        std::snprintf(out, sizeof out, "untouched");
        EXPECT_EQ(home_dir(out, sizeof out), c.found ? 1 : 0) << c.home;
        EXPECT_STREQ(out, c.found ? c.found : "untouched") << c.home;
    }
    home_dir_account_lookup = saved_lookup;
    if (saved)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
