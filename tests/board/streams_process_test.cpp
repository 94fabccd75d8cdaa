// rq7k with its standard streams as launchers and scripts leave them (closed,
// a reader that has gone, a stalled pipe or terminal) and ended by signals:
// none of them hangs the run, ends it early or costs the log file a line; a
// signal ends a game as a quit does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// A stderr that takes no writes for a while: a pipe, FIFO or socket whose
// reader has stopped reading (the test is its reader and fills it), or a
// terminal held by Ctrl-S. The program is given a blocking description of
// it, as a shell gives one.
struct stalled_stderr {
    enum kind_t { pipe_kind, fifo_kind, socket_kind, terminal_kind };
    kind_t kind;
    int reader = -1;       // the pipe's read end, the terminal's master; non-blocking
    int program_end = -1;  // the program's stderr
    int probe = -1;        // terminal: a non-blocking end of the test's own

    // Makes the stream, stalled; fifo_path names the FIFO.
    bool open(kind_t k, const std::string& fifo_path)
    {
        kind = k;
        if (kind == pipe_kind || kind == socket_kind) {
            int ends[2];
            if (kind == pipe_kind ? pipe2(ends, O_CLOEXEC) != 0
                                  : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
                return false;
            reader = ends[0];
            program_end = ends[1];
            fcntl(program_end, F_SETFL, O_NONBLOCK);  // for the filling only
            fill(program_end);
            fcntl(program_end, F_SETFL, 0);
        } else if (kind == fifo_kind) {
            if (mkfifo(fifo_path.c_str(), 0600) != 0)
                return false;
            reader = ::open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            program_end = ::open(fifo_path.c_str(), O_WRONLY | O_CLOEXEC);
            const int filler = ::open(fifo_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            fill(filler);
            close(filler);
        } else {
            reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0)
                return false;
            const std::string name = ptsname(reader);
            program_end = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            probe = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            termios t;
            if (program_end < 0 || probe < 0 || tcgetattr(program_end, &t) != 0)
                return false;
            t.c_iflag |= IXON;
            tcsetattr(program_end, TCSANOW, &t);
            fcntl(reader, F_SETFL, O_NONBLOCK);
            if (write(reader, "\x13", 1) != 1)  // Ctrl-S
                return false;
            // Stopped once a write would wait (the dots it takes before then are read with the rest).
            if (!eventually([&] { return write(probe, ".", 1) < 0 && errno == EAGAIN; }, 60))
                return false;
        }
        return reader >= 0 && program_end >= 0;
    }
    // Fills a non-blocking end until not even one byte more fits.
    static void fill(int fd)
    {
        const std::string block(4096, '.');
        for (const size_t size : {4096, 256, 16, 1})
            while (write(fd, block.data(), size) > 0) {
            }
    }
    // The program has its copy: the test's own goes, so the end of the
    // program is the end of the stream.
    void handed_over()
    {
        close(program_end);
        program_end = -1;
    }
    // The reader reads all, or Ctrl-Q; true once stderr takes writes again.
    bool release(std::string* taken)
    {
        if (kind != terminal_kind) {
            read_all(taken, 0);
            return true;
        }
        return write(reader, "\x11", 1) == 1 && eventually([&] { return write(probe, "\n", 1) == 1; }, 60);
    }
    // What the stream holds, to its end once the program has ended.
    void read_to_end(std::string* taken)
    {
        if (probe >= 0)
            close(probe);
        probe = -1;
        read_all(taken, 10000);
    }
    // Reads what is there, waiting up to wait_ms for more each time.
    void read_all(std::string* taken, int wait_ms) const
    {
        char buffer[4096];
        for (;;) {
            pollfd ready{reader, POLLIN, 0};
            if (poll(&ready, 1, wait_ms) != 1)
                return;
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n <= 0)  // the end; a terminal's master says EIO
                return;
            taken->append(buffer, size_t(n));
        }
    }
    ~stalled_stderr()
    {
        for (int fd : {reader, program_end, probe})
            if (fd >= 0)
                close(fd);
    }
};

// A stalled stderr never stalls the game: a run plays its frame count to
// its end, and the log file gets every line. Once stderr takes writes again
// its next line says how many it left out, and the game goes on writing to it.
TEST_F(RealProgram, StalledStderrNeverStallsTheGame)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    const struct {
        stalled_stderr::kind_t kind;
        const char* name;
    } cases[] = {{stalled_stderr::pipe_kind, "a filled pipe"},
                 {stalled_stderr::fifo_kind, "a filled FIFO"},
                 {stalled_stderr::socket_kind, "a filled socket"},
                 {stalled_stderr::terminal_kind, "a terminal held by Ctrl-S"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(at("fifo"));
        std::filesystem::remove(data() + "/frontend.log");  // the previous run's
        {
            stalled_stderr err;
            ASSERT_TRUE(err.open(c.kind, at("fifo")));
            process game;
            game.working_dir = root;
            game.err_fd = err.program_end;
            ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "100", "--rom", set}, env()));
            err.handed_over();
            EXPECT_EQ(game.wait(120), 0);  // a stalled run is killed at the end of the wait
            const std::string log = read_text(data() + "/frontend.log");
            EXPECT_TRUE(contains(log, "] ROM loaded: ") && contains(log, "] exit: 100 frames,")) << log;
        }
        std::filesystem::remove(at("fifo"));
        std::filesystem::remove(data() + "/frontend.log");
        std::filesystem::remove(data() + "/settings.ini");  // game_started waits for a new one
        stalled_stderr err;
        ASSERT_TRUE(err.open(c.kind, at("fifo")));
        process game;
        game.working_dir = root;
        game.err_fd = err.program_end;
        ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--rom", set}, env()));
        err.handed_over();
        // The log file takes a line before stderr is offered it: the line
        // in the file is no sign that stderr's attempt is over, the game's
        // start, which follows, is.
        ASSERT_TRUE(game_started());
        ASSERT_TRUE(log_shows("] ROM loaded: "));
        // Descriptor 2's description, shared with the shell, stays blocking.
        const std::string fd_info = read_text("/proc/" + std::to_string(game.pid) + "/fdinfo/2");
        const size_t flags = fd_info.find("flags:");
        ASSERT_NE(flags, std::string::npos) << fd_info;
        EXPECT_EQ(std::stoul(fd_info.substr(flags + 6), nullptr, 8) & O_NONBLOCK, 0u) << fd_info;
        std::string taken;
        ASSERT_TRUE(err.release(&taken));
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait(120), 0);
        err.read_to_end(&taken);
        const size_t note = taken.find(" left out here: stderr took no writes)");
        const std::string said =
            taken.substr(std::min(taken.size(), taken.find_first_not_of('.')));  // after the filling
        ASSERT_NE(note, std::string::npos) << said;
        EXPECT_NE(taken.find("] exit: ", note), std::string::npos) << said;
        EXPECT_FALSE(contains(taken, "] ROM loaded: ")) << said;  // said while stderr took nothing
        EXPECT_TRUE(contains(read_text(data() + "/frontend.log"), "] exit: "));
    }
}

// Under a file-size limit too small for the memory file the ROM image is
// held in, the set is refused with the reason and the run ends with status
// 1, as for any failed write; the limit's signal never ends it.
TEST_F(RealProgram, FileSizeLimitRefusesTheSetWithItsReason)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    process game;
    game.working_dir = root;
    ASSERT_TRUE(game.start(
        "/bin/sh",
        {"-c", "ulimit -f 100000 && exec \"$0\" \"$@\"", RQ7K_PROGRAM, "--no-menu", "--frames", "5", "--rom", set},
        env(), "", at("stderr.txt")));
    EXPECT_EQ(game.wait(120), 1);
    const std::string err = read_text(at("stderr.txt"));
    EXPECT_TRUE(contains(err, "] ROM " + set + " rejected: File too large: ")) << err;
    EXPECT_TRUE(contains(err, "] exit: 0 frames,")) << err;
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
