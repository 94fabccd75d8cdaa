// rq7k with its standard streams as launchers and scripts leave them (closed,
// or a reader that has gone) and ended by signals: none of them hangs the
// run, ends it early or costs the log file a line; a signal ends a game as a
// quit does.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/board/real_program.h"

namespace {

// A hang-up (the terminal closed) ends a game as closing the window does:
// the autosave, the settings and the exit line written, exit status 0.
TEST_F(RealProgram, HangUpEndsTheGameAsAQuitDoes)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    process game;
    game.working_dir = root;
    ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--rom", set}, env(), "", at("stderr.txt")));
    ASSERT_TRUE(game_started()) << read_text(at("stderr.txt"));
    std::filesystem::remove(data() + "/settings.ini");  // the end has to write it again
    kill(game.pid, SIGHUP);
    EXPECT_EQ(game.wait(120), 0);
    const std::string err = read_text(at("stderr.txt"));
    EXPECT_TRUE(contains(err, "] autosaved to " + data() + "/states/")) << err;
    EXPECT_TRUE(contains(err, "] exit: ")) << err;
    EXPECT_TRUE(contains(settings(), "\nlast_played_tormek = ")) << settings();
}

// Descriptors 0, 1 and 2 closed at the start (a launcher or a script that
// closes them) are opened on the null device before anything else can take
// their numbers, so no log file, socket or display connection is written to
// as a stream; the run ends as with all three open.
TEST_F(RealProgram, ClosedStandardStreamsAreOpenedOnTheNullDevice)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    const std::vector<int> cases[] = {{2}, {1, 2}, {0, 1, 2}, {0}, {1}};
    for (const std::vector<int>& closed : cases) {
        std::string names;
        for (int fd : closed)
            names.append(" ").append(std::to_string(fd));
        SCOPED_TRACE("closed:" + names);
        std::filesystem::remove(data() + "/frontend.log");  // the previous run's
        process game;
        game.working_dir = root;
        game.closed = closed;
        ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--rom", set}, env(), at("stdout.txt"), at("stderr.txt")));
        ASSERT_TRUE(log_shows("] ROM loaded: "));
        for (int fd : closed) {
            std::error_code gone;
            const std::string fd_path = "/proc/" + std::to_string(game.pid) + "/fd/" + std::to_string(fd);
            EXPECT_EQ(std::filesystem::read_symlink(fd_path, gone).string(), "/dev/null") << fd;
        }
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait(120), 0);
        // Each line once: the log file did not take stderr's number.
        EXPECT_EQ(count(read_text(data() + "/frontend.log"), "] exit: "), 1u) << read_text(data() + "/frontend.log");
    }
}

// Under X a closed stderr was taken by the display connection and the log's
// lines were written into it: the run waited for the server for good. With
// any of the streams closed it plays its frames, writes its picture and ends.
TEST_F(RealProgram, ClosedStandardStreamsUnderXEndTheRun)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "/usr/bin/Xvfb is missing";
    xvfb_display display;
    ASSERT_TRUE(display.start());
    const std::vector<int> cases[] = {{2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE("closed from " + std::to_string(3 - closed.size()) + " to 2");
        std::filesystem::remove(at("shot.png"));
        process game;
        game.working_dir = root;
        game.closed = closed;
        ASSERT_TRUE(game.start(RQ7K_PROGRAM,
                               {"--no-menu", "--frames", "60", "--rom", set, "--screenshot", at("shot.png")},
                               x_env(display.name)));
        EXPECT_EQ(game.wait(120), 0);  // a hung run is killed at the end of the wait
        EXPECT_EQ(read_text(at("shot.png")).substr(0, 4), "\x89PNG");
        EXPECT_TRUE(contains(read_text(data() + "/frontend.log"), "] exit: 60 frames,"));
    }
}

// A stderr whose reader has gone (a pager, or "| head -c 1", that ended)
// fails the program's writes to it; they never end the program: the log file
// goes on, and a run to its count and a signal both end as they do with a
// stderr that reads, exit status 0.
TEST_F(RealProgram, StderrWhoseReaderHasGoneEndsNothing)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    const auto start_without_reader = [&](process& game, const std::vector<std::string>& args) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        close(ends[0]);
        game.working_dir = root;
        game.err_fd = ends[1];
        const bool started = game.start(RQ7K_PROGRAM, args, env());
        close(ends[1]);
        return started;
    };
    {
        process game;
        ASSERT_TRUE(
            start_without_reader(game, {"--no-menu", "--frames", "30", "--rom", set, "--screenshot", at("s.png")}));
        EXPECT_EQ(game.wait(120), 0);
        EXPECT_EQ(read_text(at("s.png")).substr(0, 4), "\x89PNG");
        EXPECT_TRUE(contains(read_text(data() + "/frontend.log"), "] exit: 30 frames,"));
    }
    std::filesystem::remove(data() + "/settings.ini");  // game_started waits for a new one
    process game;
    ASSERT_TRUE(start_without_reader(game, {"--no-menu", "--rom", set}));
    ASSERT_TRUE(game_started());
    std::filesystem::remove(data() + "/settings.ini");
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(120), 0);
    const std::string log = read_text(data() + "/frontend.log");
    EXPECT_TRUE(contains(log, "] autosaved to ")) << log;
    EXPECT_TRUE(contains(log, "] exit: ")) << log;
    EXPECT_TRUE(contains(settings(), "\nlast_played_tormek = ")) << settings();
}

// A run with --frames is an automated check: a signal that ends it before
// its count writes the settings as any end does, but no autosave over the
// player's (nor its .bak).
TEST_F(RealProgram, ScriptedRunEndedBySignalLeavesThePlayersAutosave)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    ASSERT_TRUE(play_until_autosaved()) << read_text(at("stderr.txt"));
    const std::string players_file = autosave();
    ASSERT_FALSE(players_file.empty()) << read_text(at("stderr.txt"));
    const std::string players = read_text(players_file);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        std::filesystem::remove(data() + "/settings.ini");
        process game;
        game.working_dir = root;
        ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "100000000", "--rom", set}, env(), "",
                               at("stderr.txt")));
        ASSERT_TRUE(game_started());
        std::filesystem::remove(data() + "/settings.ini");
        kill(game.pid, signal);
        EXPECT_EQ(game.wait(120), 0);
        const std::string err = read_text(at("stderr.txt"));
        EXPECT_TRUE(contains(err, "] exit: ")) << err;
        EXPECT_FALSE(contains(err, "] autosaved to ")) << err;
        EXPECT_TRUE(read_text(players_file) == players);
        EXPECT_FALSE(std::filesystem::exists(players_file + ".bak"));
        EXPECT_TRUE(contains(settings(), "\nlast_played_tormek = ")) << settings();
    }
}

}  // namespace
