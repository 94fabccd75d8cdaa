// rq7k's settings.ini as a user keeps it: two instances on one data folder
// keep each other's changes without waiting on each other, a link into a
// dotfiles folder stays a link, and a settings.ini that cannot be read never
// takes the place of the user's settings.ini.bak.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/board/program_fixture.h"
#include "tests/frontend/x_session.h"
#include "tests/stopped_process.h"
#include "tests/text_contains.h"

namespace fs = std::filesystem;

namespace {

class SettingsProgram : public program_test {
protected:
    std::string settings_path() const { return data() + "/settings.ini"; }

    // Starts the program with the set; true once its ROM has loaded (stderr
    // in err_name).
    bool start(process& p, std::vector<std::string> args, const std::string& err_name) const
    {
        args.insert(args.end(), {"--rom", set});
        p.working_dir = root;
        return p.start(RQ7K_PROGRAM, args, env(), "", at(err_name))
               && eventually([&] { return contains(read_text(at(err_name)), "] ROM loaded: "); }, 60);
    }
    // Ends it as a quit does; its exit status.
    static int quit(process& p)
    {
        kill(p.pid, SIGTERM);
        return p.wait(120);
    }
    // A short scripted run to its end, with the extra arguments; its exit
    // status, stderr in err.
    int run_frames(std::string* err, std::vector<std::string> args = {}) const
    {
        process p;
        p.working_dir = root;
        args.insert(args.end(), {"--no-menu", "--frames", "5", "--rom", set});
        if (!p.start(RQ7K_PROGRAM, args, env(), "", at("stderr.txt")))
            return -2;
        const int status = p.wait(120);
        *err = read_text(at("stderr.txt"));
        return status;
    }
    // The environment of an instance that stops itself inside the fsync of
    // its new settings file, frozen in its write, whenever the mark
    // frozen_mark() is missing there (it makes the mark as it stops).
    std::vector<std::string> frozen_env() const
    {
        std::vector<std::string> frozen = env();
        frozen.insert(frozen.end(),
                      {"LD_PRELOAD=" RQ7K_SLOW_FSYNC, "RQ7K_SLOW_FILE=settings.ini", "RQ7K_SLOW_MS=0",
                       "RQ7K_SLOW_STOP=1", "RQ7K_SLOW_MARK=" + frozen_mark(), "ASAN_OPTIONS=verify_asan_link_order=0"});
        return frozen;
    }
    std::string frozen_mark() const { return at("frozen-in-fsync"); }
    // The names in the data folder that begin with "settings".
    std::vector<std::string> settings_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(data()))
            if (entry.path().filename().string().rfind("settings", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// B starts (fullscreen, its change), A starts with --rotate 1, A quits, B
// quits: the file has both changes, and A's last-played time.
TEST_F(SettingsProgram, TwoInstancesKeepEachOthersChanges)
{
    process b, a;
    ASSERT_TRUE(start(b, {"--fullscreen"}, "b.txt")) << read_text(at("b.txt"));
    ASSERT_TRUE(start(a, {"--rotate", "1", "--no-menu"}, "a.txt")) << read_text(at("a.txt"));
    ASSERT_TRUE(eventually([&] { return !contains(read_text(settings_path()), "\nlast_played_tormek = 0\n"); }, 60));
    ASSERT_EQ(quit(a), 0) << read_text(at("a.txt"));
    const std::string after_a = read_text(settings_path());
    ASSERT_TRUE(contains(after_a, "\nrotation = 1\n")) << after_a;
    ASSERT_EQ(quit(b), 0) << read_text(at("b.txt"));
    const std::string text = read_text(settings_path());
    EXPECT_TRUE(contains(text, "\nrotation = 1\n")) << text;
    EXPECT_TRUE(contains(text, "\nfullscreen = 1\n")) << text;
    EXPECT_TRUE(contains(text, after_a.substr(after_a.find("\nlast_played_tormek = "), 32))) << text;
}

// One instance frozen inside its settings write (stopped in the fsync of its
// new file, as a stopped process or a hung disk would hold it there) while
// the other runs a scripted game with a change of its own: that run waits on
// nothing of the frozen one, ending while it is still stopped, and once the
// frozen one goes on, it finds its read file replaced, reads the other's and
// sets its change over that: settings.ini holds both changes, and it is the
// only settings file the data folder holds.
TEST_F(SettingsProgram, InstanceFrozenInItsWriteHoldsNoOtherUpAndLosesNoChange)
{
    process frozen;
    frozen.working_dir = root;
    // In its menu: its start writes the settings once, with its rotation.
    ASSERT_TRUE(frozen.start(RQ7K_PROGRAM, {"--rotate", "1", "--rom", set}, frozen_env(), "", at("frozen.txt")));
    ASSERT_TRUE(eventually([&] { return process_stopped(frozen.pid); }, 60)) << read_text(at("frozen.txt"));
    ASSERT_TRUE(fs::exists(frozen_mark())) << "stopped inside its write";

    std::string err;
    ASSERT_EQ(run_frames(&err, {"--fullscreen"}), 0) << err;
    EXPECT_TRUE(process_stopped(frozen.pid)) << "the frozen one went on before the other run ended";
    EXPECT_TRUE(contains(read_text(settings_path()), "\nfullscreen = 1\n")) << read_text(settings_path());

    kill(frozen.pid, SIGCONT);
    ASSERT_EQ(quit(frozen), 0) << read_text(at("frozen.txt"));
    const std::string text = read_text(settings_path());
    EXPECT_TRUE(contains(text, "\nrotation = 1\n")) << text;
    EXPECT_TRUE(contains(text, "\nfullscreen = 1\n")) << text;
    EXPECT_EQ(settings_files(), std::vector<std::string>{"settings.ini"});
    EXPECT_TRUE(temporary_files().empty());
}

// A write that finds settings.ini replaced by another writer at every try
// (the file replaced each time the instance stands frozen in its fsync)
// reads it again each time, and after its last try leaves the other's file
// as it is and says so; its change stays, and its next write, at the quit,
// sets it over the file.
TEST_F(SettingsProgram, WriteThatFindsTheFileReplacedAtEveryTryLeavesItAndTriesAgainLater)
{
    constexpr int TRIES = 8;
    process frozen;
    frozen.working_dir = root;
    ASSERT_TRUE(frozen.start(RQ7K_PROGRAM, {"--rotate", "1", "--rom", set}, frozen_env(), "", at("frozen.txt")));
    std::string theirs;
    for (int i = 0; i < TRIES; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(eventually([&] { return process_stopped(frozen.pid); }, 60)) << read_text(at("frozen.txt"));
        theirs = "[display]\nbrightness = " + std::to_string(60 + i) + "\n";
        write_text(at("theirs.ini"), theirs);
        fs::rename(at("theirs.ini"), settings_path());
        if (i + 1 < TRIES)
            fs::remove(frozen_mark());  // the next try stops too
        kill(frozen.pid, SIGCONT);
    }
    const std::string told = "could not write settings to " + settings_path() + ": Resource temporarily unavailable\n";
    ASSERT_TRUE(eventually([&] { return contains(read_text(at("frozen.txt")), told); }, 60))
        << read_text(at("frozen.txt"));
    EXPECT_EQ(read_text(settings_path()), theirs);
    ASSERT_EQ(quit(frozen), 0) << read_text(at("frozen.txt"));
    const std::string text = read_text(settings_path());
    EXPECT_TRUE(contains(text, "\nbrightness = 67\n")) << text;
    EXPECT_TRUE(contains(text, "\nrotation = 1\n")) << text;
    EXPECT_TRUE(temporary_files().empty());
}

// One instance's disk is slow (a preload of the test's own sleeps a second
// in each fsync of settings.ini's files); the other, its slot changed by
// F7, quits while the first writes the settings its start changed: the
// slow writer finds the file replaced once its own is synced, reads it
// again and sets its change over it, so the file ends with both changes.
TEST_F(SettingsProgram, WriteOfAnInstanceQuittingDuringAnothersSlowWriteKeepsBoth)
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
        if (!fs::exists(tool))
            GTEST_SKIP() << tool << " is missing";
    xvfb_display display;
    ASSERT_TRUE(display.start());
    // The quitting one in a window that takes keys; the X and GL libraries
    // keep allocations to the end of the process, which the leak checker
    // would report. No autosave (a counted run), so that it quits at once.
    std::vector<std::string> windowed = env();
    std::replace(windowed.begin(), windowed.end(), std::string("SDL_VIDEODRIVER=dummy"),
                 std::string("SDL_VIDEODRIVER=x11"));
    const char* asan = getenv("ASAN_OPTIONS");
    windowed.insert(windowed.end(),
                    {"DISPLAY=" + display.name, std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
    process quitting, slow;
    quitting.working_dir = slow.working_dir = root;
    ASSERT_TRUE(quitting.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "100000000", "--rom", set}, windowed, "",
                               at("quitting.txt")));
    ASSERT_TRUE(eventually([&] { return contains(read_text(at("quitting.txt")), "] ROM loaded: "); }, 60))
        << read_text(at("quitting.txt"));
    const std::string window = find_window("Korvastrel", display.name, at("window.txt"));
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x_tool_ends_well("/usr/bin/xdotool", {"windowfocus", "--sync", window, "key", "F7"}, display.name))
        << "xdotool did not send F7";
    ASSERT_TRUE(eventually([&] { return contains(read_text(at("quitting.txt")), "] Slot 2\n"); }, 60))
        << read_text(at("quitting.txt"));
    ASSERT_TRUE(contains(read_text(settings_path()), "\nslot = 1\n")) << "the change is the quit's to write";

    std::vector<std::string> slowed = env();
    slowed.insert(slowed.end(), {"LD_PRELOAD=" RQ7K_SLOW_FSYNC, "RQ7K_SLOW_FILE=settings.ini", "RQ7K_SLOW_MS=1000",
                                 "RQ7K_SLOW_MARK=" + at("slow-fsync-began"), "ASAN_OPTIONS=verify_asan_link_order=0"});
    // In its menu: no game's start writes the settings again right after.
    ASSERT_TRUE(slow.start(RQ7K_PROGRAM, {"--rotate", "1", "--rom", set}, slowed, "", at("slow.txt")));
    ASSERT_TRUE(eventually([&] { return fs::exists(at("slow-fsync-began")); }, 60)) << read_text(at("slow.txt"));
    ASSERT_EQ(quit(quitting), 0) << read_text(at("quitting.txt"));
    ASSERT_EQ(quit(slow), 0) << read_text(at("slow.txt"));
    const std::string text = read_text(settings_path());
    EXPECT_TRUE(contains(text, "\nrotation = 1\n")) << text;
    EXPECT_TRUE(contains(text, "\nslot = 2\n")) << text;
}

// settings.ini as a link into a dotfiles folder (a relative link): the run
// writes the file it leads to, in that folder, and the link stays.
TEST_F(SettingsProgram, LinkedSettingsFileStaysALink)
{
    fs::create_directories(root + "/dotfiles");
    write_text(root + "/dotfiles/rq7k.ini", "[display]\nrotation = 2\n");
    fs::create_symlink("../../../dotfiles/rq7k.ini", settings_path());
    std::string err;
    ASSERT_EQ(run_frames(&err), 0) << err;
    ASSERT_TRUE(fs::is_symlink(settings_path()));
    EXPECT_EQ(fs::read_symlink(settings_path()).string(), "../../../dotfiles/rq7k.ini");
    const std::string text = read_text(root + "/dotfiles/rq7k.ini");
    EXPECT_TRUE(contains(text, "\nrotation = 2\n")) << text;
    EXPECT_FALSE(contains(text, "\nlast_played_tormek = 0\n")) << text;
    EXPECT_TRUE(temporary_files().empty());
}

// Beside the user's settings.ini.bak: a FIFO at settings.ini is left where
// it is and the run saves no settings, saying why; a 3 GB settings.ini is
// kept as settings.ini.bak.1. The .bak stays as it was.
TEST_F(SettingsProgram, UnreadableSettingsFileNeverTakesTheBaksPlace)
{
    const std::string bak = "[display]\nrotation = 2\n";
    struct unreadable_case {
        const char* name;
        void (*make)(const std::string& path);
        const char* told;
    };
    const unreadable_case cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "settings not saved this run: settings.ini could not be read: it is a FIFO"},
        {"3 GB", [](const std::string& path) {
             write_text(path, "[display]\nrotation = 1\n");
             fs::resize_file(path, uint64_t(3) << 30);  // sparse: no room taken
         },
         "could not be read; kept as "},
    };
    for (const unreadable_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(settings_path() + ".bak");  // a FIFO there would hold the write
        write_text(settings_path() + ".bak", bak);
        c.make(settings_path());
        std::string err;
        ASSERT_EQ(run_frames(&err), 0) << err;
        // Read only when it is a small file: a FIFO or 3 GB there would hold the test.
        ASSERT_TRUE(fs::is_regular_file(settings_path() + ".bak"));
        ASSERT_EQ(fs::file_size(settings_path() + ".bak"), bak.size());
        EXPECT_EQ(read_text(settings_path() + ".bak"), bak);
        EXPECT_TRUE(contains(err, c.told)) << err;
        if (c.told[0] == 's') {
            EXPECT_TRUE(fs::is_fifo(settings_path()));
            EXPECT_FALSE(fs::exists(settings_path() + ".bak.1"));
        } else {
            EXPECT_TRUE(contains(err, c.told + settings_path() + ".bak.1\n")) << err;
            EXPECT_EQ(fs::file_size(settings_path() + ".bak.1"), uint64_t(3) << 30);
            EXPECT_TRUE(contains(read_text(settings_path()), "\nrotation = 3\n"));
        }
        fs::remove(settings_path());
        fs::remove(settings_path() + ".bak.1");
    }
}

}  // namespace
