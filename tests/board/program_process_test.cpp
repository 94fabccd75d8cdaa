// rq7k itself, run as a user's script runs it: a request it cannot carry out
// (a set, a state, a frame count, a screenshot) ends the run with an exit
// status other than 0 and a line on stderr saying why; what it passes over it
// says, and a ROM path it could not use is never saved.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/temporary_files.h"
#include "tests/board/real_program.h"

namespace {

TEST_F(RealProgram, ScriptedRunOnASetItCannotUseFails)
{
    write_text(at("truncated.zip"), std::string("PK\x03\x04", 4) + std::string(200, 'x'));
    write_text(at("empty.zip"), "");
    // The set whose NAND image, its largest member, has a damaged deflate
    // stream: the directory passes, the load does not.
    std::string damaged = read_text(set);
    const size_t name = damaged.find("tormek_u2");
    ASSERT_NE(name, std::string::npos);
    ASSERT_EQ(damaged.compare(name - 30, 4, "PK\x03\x04", 4), 0) << "the local header comes first";
    const size_t extra = uint8_t(damaged[name - 2]) | uint8_t(damaged[name - 1]) << 8;
    damaged[name + 9 + extra] ^= char(0xFF);
    write_text(at("damaged.zip"), damaged);
    const struct {
        std::string set, reason;
    } cases[] = {
        {at("truncated.zip"), "not a zip archive or damaged: " + at("truncated.zip")},
        {at("empty.zip"), "not a zip archive or damaged: " + at("empty.zip")},
        {at("damaged.zip"), "cannot read tormek_u2: damaged data"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(run({"--no-menu", "--frames", "10", "--rom", c.set}, &err), 1) << c.set;
        EXPECT_TRUE(contains(err, "] --frames 10: no game can start: " + c.reason + "\n")) << err;
    }
}

// A frame count that does not read ends the run before anything opens, so a
// script never waits on a run without a limit.
TEST_F(RealProgram, FrameCountThatDoesNotReadIsRefusedAtOnce)
{
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--frames", "abc"}, "abc"},
        {{"--frames", "-5"}, "-5"},
        {{"--frames", "99999999999999999999"}, "99999999999999999999"},
        {{"--frames", "3abc"}, "3abc"},
        {{"--frames", "0"}, "0"},
        {{"--frames", ""}, "\"\""},
        {{"--no-menu", "--frames"}, "(missing)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--no-menu", "--rom", "/no/such.zip"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(run(args, &err), 2) << c.said;
        EXPECT_EQ(err, "--frames: not a frame count: " + c.said + "\n");
        EXPECT_FALSE(std::filesystem::exists(root + "/xdg")) << c.said;  // no data folder, log or window
    }
}

// A state the program refuses ends a scripted run before its first frame;
// one it loads is named in the log. A player is told and plays on.
TEST_F(RealProgram, StateGivenToAScriptedRunLoadsOrFails)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    // A real state, the autosave the program writes when it is ended during a game.
    ASSERT_TRUE(play_until_autosaved()) << read_text(at("stderr.txt"));
    const std::string good = autosave();
    ASSERT_FALSE(good.empty()) << read_text(at("stderr.txt"));
    const std::string whole = read_text(good);
    write_text(at("truncated.fest"), whole.substr(0, whole.size() / 2));
    write_text(at("empty.fest"), "");
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = char(i * 2654435761u >> 13);
    write_text(at("noise.fest"), noise);
    std::filesystem::create_directory(at("folder.fest"));

    const struct {
        std::string state;
        int exit_code;
        std::string line;
    } cases[] = {
        {good, 0, "] --state " + good + " loaded\n"},
        {at("truncated.fest"), 1, "] --state " + at("truncated.fest") + " not loaded: "},
        {at("empty.fest"), 1, "] --state " + at("empty.fest") + " not loaded: "},
        {at("noise.fest"), 1, "] --state " + at("noise.fest") + " not loaded: "},
        {at("folder.fest"), 1, "] --state " + at("folder.fest") + " not loaded: "},
        {at("missing.fest"), 1, "] --state " + at("missing.fest") + " not loaded: "},
        {"", 1, "] --state \"\" not loaded: cannot read file\n"},
    };
    for (const auto& c : cases) {
        std::string err;
        const int status =
            run({"--no-menu", "--frames", "10", "--rom", set, "--state", c.state, "--screenshot", at("out.png")}, &err);
        EXPECT_EQ(status, c.exit_code) << c.state;
        EXPECT_TRUE(contains(err, c.line)) << err;
        EXPECT_TRUE(contains(err, c.exit_code ? "] exit: 0 frames," : "] exit: 10 frames,")) << err;
    }

    // Without a frame count, the refused state is told and the game plays from power-on.
    process game;
    game.working_dir = root;
    ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--rom", set, "--state", at("empty.fest")}, env(), "",
                           at("stderr.txt")));
    EXPECT_TRUE(log_shows("] --state " + at("empty.fest") + " rejected: "));
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(120), 0);
    EXPECT_TRUE(contains(read_text(data() + "/frontend.log"), "] autosaved to "));  // a game was running
}

// A ROM path given on the command line that names nothing is refused, said
// with its reason, and never replaced by a set the search finds (here the
// one in the data folder); the configured set stays. For a configured path
// that names nothing the search still runs.
TEST_F(RealProgram, RomPathThatNamesNothingIsNotReplacedByTheSearch)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    std::filesystem::copy_file(set, at("kept.zip"));
    std::string err;
    ASSERT_EQ(run({"--no-menu", "--frames", "5", "--rom", at("kept.zip")}, &err), 0) << err;
    const std::string configured = "rom_tormek = " + at("kept.zip") + "\n";
    ASSERT_TRUE(contains(settings(), configured));
    std::filesystem::copy_file(set, data() + "/tormek.zip");
    ASSERT_EQ(symlink(at("nowhere.zip").c_str(), at("dangling.zip").c_str()), 0);
    ASSERT_EQ(symlink(at("loop.zip").c_str(), at("loop.zip").c_str()), 0);
    const std::string none = "No such file or directory";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--rom", "typo.zip"}, "--rom typo.zip not found: " + none},
        {{at("typo.zip")}, "--rom " + at("typo.zip") + " not found: " + none},
        {{"--rom", at("dangling.zip")}, "--rom " + at("dangling.zip") + " not found: " + none},
        {{"--rom", at("loop.zip")}, "--rom " + at("loop.zip") + " not found: Too many levels of symbolic links"},
        {{"--rom", ""}, "--rom \"\" not found: " + none},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--no-menu", "--frames", "5", "--screenshot", at("s.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args, &err), 1) << c.line;
        EXPECT_TRUE(contains(err, "] " + c.line + "\n")) << err;
        EXPECT_TRUE(contains(err, "] --frames 5: no game can start: " + c.line + "\n")) << err;
        EXPECT_TRUE(contains(read_text(data() + "/frontend.log"), "] " + c.line + "\n"));
        EXPECT_FALSE(contains(err, "] found tormek.zip")) << err;
        EXPECT_FALSE(contains(err, "] ROM loaded: ")) << err;
        EXPECT_TRUE(contains(settings(), configured)) << c.line << "\n" << settings();
    }
    std::filesystem::remove(at("kept.zip"));
    EXPECT_EQ(run({"--no-menu", "--frames", "5"}, &err), 0) << err;
    EXPECT_TRUE(contains(err, "] found tormek.zip at " + data() + "/tormek.zip\n")) << err;
}

// What stands at an exit screenshot's name and is no regular file (a link,
// a FIFO, a socket, a folder, a device) is never replaced: the run fails
// saying so and leaves it as it was. A regular file there is replaced.
TEST_F(RealProgram, ScreenshotOverWhatIsNoRegularFileIsRefused)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    write_text(at("kept.txt"), "kept");
    std::vector<std::string> targets = {at("fifo"),      at("socket"),      at("link"),
                                        at("null-link"), at("broken-link"), at("folder")};
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", at("socket").c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(listener);
    ASSERT_EQ(symlink(at("kept.txt").c_str(), at("link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", at("null-link").c_str()), 0);
    ASSERT_EQ(symlink(at("gone.png").c_str(), at("broken-link").c_str()), 0);
    std::filesystem::create_directory(at("folder"));
    // A device node of our own (a second null device), where we may make one.
    if (mknod(at("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        targets.push_back(at("device"));

    const auto identity = [](const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        char link[256] = "";
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        return std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_rdev) + " "
               + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "."
               + std::to_string(st.st_mtim.tv_nsec) + " " + std::string(link, n > 0 ? size_t(n) : 0);
    };
    for (const std::string& target : targets) {
        const std::string before = identity(target);
        std::string err;
        EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--screenshot", target}, &err), 1) << target;
        EXPECT_TRUE(contains(err, "] --screenshot " + target + " not written: not a regular file\n")) << err;
        EXPECT_EQ(identity(target), before) << target;
    }
    EXPECT_EQ(read_text(at("kept.txt")), "kept");
    EXPECT_FALSE(std::filesystem::exists(at("gone.png")));
    struct stat null_device {};
    EXPECT_EQ(lstat("/dev/null", &null_device), 0);
    EXPECT_TRUE(S_ISCHR(null_device.st_mode) && null_device.st_rdev == makedev(1, 3));
    EXPECT_TRUE(temporary_files().empty());

    write_text(at("old.png"), "old");
    std::string err;
    EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--screenshot", at("old.png")}, &err), 0) << err;
    EXPECT_EQ(read_text(at("old.png")).substr(0, 4), "\x89PNG");
}

// Slot files are judged from their heads when the game starts: ten sparse
// files of 300,000,000 bytes that begin with the container's tag are not
// read, so the program never holds one of them (its peak memory stays below
// that of a run without them and half a file's size).
TEST_F(RealProgram, LargeSlotFilesAreNotReadAtTheStart)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    constexpr off_t SLOT_FILE_SIZE = 300000000;
    // The peak resident memory of a run of five frames, in bytes.
    const auto peak_of_a_run = [&]() -> uint64_t {
        process game;
        game.working_dir = root;
        EXPECT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "5", "--rom", set}, env(), "", at("stderr.txt")));
        int status = -1;
        struct rusage usage {};
        for (int i = 0; i < 12000 && game.pid > 0; i++) {  // two minutes at most
            if (wait4(game.pid, &status, WNOHANG, &usage) == game.pid)
                game.pid = -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(game.pid, -1) << "the run did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(at("stderr.txt"));
        EXPECT_TRUE(contains(read_text(at("stderr.txt")), "] exit: 5 frames,")) << read_text(at("stderr.txt"));
        return uint64_t(usage.ru_maxrss) * 1024;  // ru_maxrss counts kB
    };
    const uint64_t without_files = peak_of_a_run();

    const std::string states = data() + "/states/tormek-8E447448";
    std::filesystem::create_directories(states);
    for (int slot = 1; slot <= 10; slot++) {
        char name[16];
        std::snprintf(name, sizeof name, "slot%02d.fest", slot);
        write_text(states + "/" + name, "FESTATE1");
        ASSERT_EQ(truncate((states + "/" + name).c_str(), SLOT_FILE_SIZE), 0);
    }
    EXPECT_LT(peak_of_a_run(), without_files + uint64_t(SLOT_FILE_SIZE) / 2);
}

TEST_F(RealProgram, EmptyScreenshotNameFailsTheRun)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    std::string err;
    EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--screenshot", ""}, &err), 1);
    EXPECT_TRUE(contains(err, "] --screenshot \"\" not written: No such file or directory\n")) << err;
    EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--screenshot", at("shot.png")}, &err), 0) << err;
    EXPECT_TRUE(std::filesystem::is_regular_file(at("shot.png")));
}

// A path given on the command line is saved only once its set has loaded.
TEST_F(RealProgram, RefusedRomPathLeavesTheConfiguredOne)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    std::filesystem::copy_file(set, at("kept.zip"));
    std::string err;
    ASSERT_EQ(run({"--no-menu", "--frames", "5", "--rom", at("kept.zip")}, &err), 0) << err;
    const std::string configured = "rom_tormek = " + at("kept.zip") + "\n";
    ASSERT_TRUE(contains(settings(), configured));

    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string line;
    } cases[] = {
        {{"--rom", "/no/such.zip"},
         1,
         "] --frames 5: no game can start: --rom /no/such.zip not found: No such file or directory\n"},
        {{"/no/such.zip"},
         1,
         "] --frames 5: no game can start: --rom /no/such.zip not found: No such file or directory\n"},
        {{"--rom", at("truncated.zip")}, 1, "] --frames 5: no game can start: not a zip archive or damaged: "},
        {{at("truncated.zip")}, 1, "] --frames 5: no game can start: not a zip archive or damaged: "},
        {{"--rom", "/" + std::string(2100, 'r') + ".zip"},
         1,
         "] --frames 5: no game can start: The ROM path is too long.\n"},
        // An option after --rom is no path: the configured set plays.
        {{"--rom", "--no-menu"}, 0, "] --rom ignored: missing its value (--no-menu is an option)\n"},
        {{}, 0, "] ROM loaded: " + at("kept.zip") + " "},
    };
    write_text(at("truncated.zip"), std::string("PK\x03\x04", 4) + std::string(200, 'x'));
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--no-menu", "--frames", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args, &err), c.exit_code) << c.line;
        EXPECT_TRUE(contains(err, c.line)) << err;
        EXPECT_TRUE(contains(settings(), configured)) << c.line << "\n" << settings();
    }
}

// A version given on the command line is saved as the edition only once
// its set has loaded: a refused one (no set for it) leaves the saved edition,
// so the next plain run plays the set it played before.
TEST_F(RealProgram, RefusedVersionLeavesTheSavedEdition)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    std::string err;
    const std::vector<std::string> refused = {"--version", "qemvo", "--no-menu", "--frames", "5", "--rom", set};
    ASSERT_EQ(run(refused, &err), 1) << err;  // the first run of all: no edition saved yet
    EXPECT_FALSE(contains(settings(), "\nversion = qemvo\n")) << settings();
    EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set}, &err), 0) << err;
    EXPECT_TRUE(contains(settings(), "\nversion = tormek\n")) << settings();
    ASSERT_EQ(run(refused, &err), 1) << err;
    EXPECT_TRUE(contains(settings(), "\nversion = tormek\n")) << settings();
    EXPECT_EQ(run({"--no-menu", "--frames", "5"}, &err), 0) << err;
    EXPECT_TRUE(contains(err, "] version: Velantrosque Ver 1.5 (tormek)\n")) << err;
}

// A run that fails before its game ran has no picture to give: it writes
// no --screenshot file, and one that is there stays as it was.
TEST_F(RealProgram, RunRefusedAtTheStartLeavesTheScreenshot)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    write_text(at("empty.fest"), "");
    const std::vector<std::string> cases[] = {
        {"--rom", at("no_such.zip")},
        {"--rom", set, "--state", at("empty.fest")},
        {"--version", "qemvo", "--rom", set},
    };
    for (const std::vector<std::string>& refusal : cases) {
        SCOPED_TRACE(refusal[1]);
        for (const bool earlier : {true, false}) {
            std::filesystem::remove(at("shot.png"));
            if (earlier)
                write_text(at("shot.png"), "an earlier picture");
            std::vector<std::string> args = {"--no-menu", "--frames", "5", "--screenshot", at("shot.png")};
            args.insert(args.end(), refusal.begin(), refusal.end());
            std::string err;
            EXPECT_EQ(run(args, &err), 1) << err;
            EXPECT_TRUE(contains(err, "] --screenshot " + at("shot.png")
                                          + " not written: the run failed before its game ran\n"))
                << err;
            EXPECT_EQ(std::filesystem::exists(at("shot.png")), earlier);
            if (earlier) {
                EXPECT_EQ(read_text(at("shot.png")), "an earlier picture");
            }
        }
    }
}

// --help lists the program's line, its path, then the options; a text that
// cannot be written (a full disk) fails the run, saying why.
TEST_F(RealProgram, HelpThatCannotBeWrittenFails)
{
    const auto help = [&](const std::string& out) {
        process p;
        p.working_dir = root;
        return p.start(RQ7K_PROGRAM, {"--help"}, env(), out, at("stderr.txt")) ? p.wait(120) : -2;
    };
    EXPECT_EQ(help(at("help.txt")), 0);
    const std::string text = read_text(at("help.txt"));
    EXPECT_EQ(text.rfind("Korvastrel Velantrosque Recomp 0.1.0\n" + std::string(RQ7K_PROGRAM) + "\n  --rom PATH ", 0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "\n  --interpreter     run the SH-3 program on ")) << text;
    EXPECT_EQ(count(text, "Korvastrel Velantrosque Recomp"), 1u) << text;
    EXPECT_EQ(help("/dev/full"), 1);
    EXPECT_EQ(read_text(at("stderr.txt")), "--help: the text could not be written: No space left on device\n");
}

// What the program passes over it says, on stderr and in the log; the
// options that set settings are still saved with them.
TEST_F(RealProgram, PassedOverOptionsAreSaid)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    std::string err;
    ASSERT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--bogus", "--scale", "abc", "--window", "abc",
                   "--rotate", "abc", "--version", "foo", "--profile", at("none.json")},
                  &err),
              0)
        << err;
    const std::string log = read_text(data() + "/frontend.log");
    for (const std::string& line :
         {std::string("] ignored option --bogus\n"), std::string("] --scale abc ignored: not a number\n"),
          std::string("] --window abc ignored: not a size (WxH)\n"),
          std::string("] --rotate abc ignored: not a number\n"),
          std::string("] unknown version 'foo' (known: tormek, tormek10, qemvo)\n"),
          "] profile file " + at("none.json") + " not found\n"}) {
        EXPECT_TRUE(contains(err, line)) << line << err;
        EXPECT_TRUE(contains(log, line)) << line;
    }
    std::filesystem::create_directory(at("profile.d"));
    const std::pair<std::string, std::string> profiles[] = {
        {at("profile.d"), "] profile file " + at("profile.d") + " is a folder\n"},
        {"", "] profile file \"\" not found\n"},
    };
    for (const auto& [profile, line] : profiles) {
        EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--profile", profile}, &err), 0) << err;
        EXPECT_TRUE(contains(err, line)) << err;
    }

    ASSERT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--scale", "2", "--rotate", "1", "--bogus"}, &err), 0);
    EXPECT_TRUE(contains(settings(), "window_scale = 2\n")) << settings();
    EXPECT_TRUE(contains(settings(), "rotation = 1\n")) << settings();
}

// An empty or relative HOME or XDG_DATA_HOME names no folder of the user's:
// the data folder is never made below the working folder (or at the root),
// nor the ROM searched for there as if it were in the home folder.
TEST_F(RealProgram, EmptyOrRelativeHomeIsNotTheUsersFolder)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    const std::string work = at("work");
    std::filesystem::create_directories(work + "/rel/Downloads");
    std::filesystem::copy_file(set, work + "/rel/Downloads/tormek.zip");
    const std::string name = "Quillbarrow/Korvastrel Velantrosque Recomp/";
    const struct {
        std::string home, xdg, folder;
    } cases[] = {
        {root, "data", root + "/.local/share/" + name},
        {root, "", root + "/.local/share/" + name},
        {"rel", root + "/xdg", root + "/xdg/" + name},
        {"", root + "/xdg", root + "/xdg/" + name},
    };
    // A program that took the empty XDG_DATA_HOME as the root would write
    // there: what it makes there is removed again, and fails the test.
    const std::string at_root[] = {"/Quillbarrow", "/.local/share/Quillbarrow"};
    bool stood_at_root[2];
    for (int i = 0; i < 2; i++)
        stood_at_root[i] = std::filesystem::exists(at_root[i]);
    for (const auto& c : cases) {
        SCOPED_TRACE("HOME=" + c.home + " XDG_DATA_HOME=" + c.xdg);
        std::string err;
        EXPECT_EQ(run_in(work,
                         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + c.home, "XDG_DATA_HOME=" + c.xdg},
                         {"--no-menu", "--frames", "5"}, &err),
                  1);
        EXPECT_TRUE(contains(err, "] Korvastrel Velantrosque Recomp starting; data folder " + c.folder + "\n")) << err;
        EXPECT_TRUE(contains(err, "] --frames 5: no game can start: No ROM set for ")) << err;
        EXPECT_TRUE(std::filesystem::is_regular_file(c.folder + "settings.ini"));
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(work))
            made.push_back(entry.path().filename().string());
        EXPECT_EQ(made, std::vector<std::string>{"rel"});
        for (int i = 0; i < 2; i++) {
            std::error_code ignored;
            if (!stood_at_root[i] && std::filesystem::exists(at_root[i], ignored)) {
                ADD_FAILURE() << "made " << at_root[i];
                std::filesystem::remove_all(at_root[i], ignored);
            }
        }
    }
}

// A path of exactly n bytes under the test's folder, ending in name; its
// folders made when asked.
std::string path_of_length(const std::string& root, size_t n, const std::string& name, bool make_folders)
{
    std::string path = root;
    while (path.size() + 1 + name.size() + 200 + 1 < n)
        path.append(1, '/').append(199, 'd');
    if (make_folders)
        std::filesystem::create_directories(path);
    const size_t filler = n - path.size() - 1 - name.size();
    path.append(1, '/').append(filler, 'f').append(name);
    return path;
}

// A path that would not fit a message line whole gives way in its middle,
// so the line still says why; one too long to be written is refused when the
// run starts, not at its end.
TEST_F(RealProgram, LongPathsKeepTheReasonAndAreRefusedAtTheCheck)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    for (const size_t length : {size_t(2048), size_t(5000)}) {
        const std::string state = path_of_length(root, length, ".fest", false);
        std::string err;
        EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--state", state}, &err), 1);
        const size_t line = err.find("] --state ");
        ASSERT_NE(line, std::string::npos) << err;
        const std::string told = err.substr(line, err.find('\n', line) - line);
        EXPECT_EQ(told.rfind("] --state " + root + "/ddd", 0), 0u) << told;
        EXPECT_TRUE(contains(told, "ff.fest not loaded: cannot read file")) << told;
    }
    // The messages of a set that names nothing and of the set's own refusal
    // (a FIFO is no set) name the path: it gives way there too.
    const struct {
        bool fifo;
        std::string said, reason;
    } rom_cases[] = {
        {false, "--rom ", "ff.zip not found: No such file or directory"},
        {true, "cannot open ", "ff.zip: not a regular file"},
    };
    for (const auto& c : rom_cases) {
        const std::string rom = path_of_length(root, 2000, ".zip", c.fifo);
        if (c.fifo) {
            ASSERT_EQ(mkfifo(rom.c_str(), 0600), 0);
        }
        std::string err;
        EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", rom}, &err), 1);
        const size_t line = err.find("] --frames 5: no game can start: " + c.said + root + "/ddd");
        ASSERT_NE(line, std::string::npos) << err;
        const std::string told = err.substr(line, err.find('\n', line) - line);
        EXPECT_TRUE(contains(told, c.reason)) << told;
    }
    for (const size_t length : {WRITABLE_PATH_MAX + 1, size_t(2036), size_t(2047)}) {
        const std::string shot = path_of_length(root, length, ".png", false);
        std::string err;
        EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--screenshot", shot}, &err), 1) << length;
        const size_t refused = err.find("] --screenshot ignored: the path is longer than "
                                        + std::to_string(WRITABLE_PATH_MAX) + " bytes\n");
        EXPECT_LT(refused, err.find("] ROM loaded: ")) << length << ": " << err;
        EXPECT_FALSE(contains(err, "not written")) << length << ": " << err;
    }
    const std::string longest = path_of_length(root, WRITABLE_PATH_MAX, ".png", true);
    std::string err;
    EXPECT_EQ(run({"--no-menu", "--frames", "5", "--rom", set, "--screenshot", longest}, &err), 0)
        << err.substr(err.size() - 600);
    EXPECT_TRUE(std::filesystem::is_regular_file(longest));
}

// A path holding control characters cannot write a line of its own: they
// stand escaped on stderr and in the log.
TEST_F(RealProgram, ControlCharactersInAPathAreWrittenEscaped)
{
    if (set.empty())
        GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
    const std::string forged = "tormek.zip\\n[12:00:00] ROM loaded: injected.zip\\r\\x1b[2K";
    const std::string rom = at("tormek.zip\n[12:00:00] ROM loaded: injected.zip\r\x1b[2K");
    std::filesystem::copy_file(set, rom);
    std::string err;
    ASSERT_EQ(run({"--no-menu", "--frames", "5", "--rom", rom}, &err), 0) << err;
    const std::string log = read_text(data() + "/frontend.log");
    for (const std::string& text : {err, log}) {
        EXPECT_TRUE(contains(text, "] ROM loaded: " + root + "/" + forged + " (fingerprint ")) << text;
        EXPECT_FALSE(contains(text, "\n[12:00:00] ROM loaded: injected.zip"));
        EXPECT_FALSE(contains(text, "\r")) << text;
        EXPECT_FALSE(contains(text, "\x1b")) << text;
    }
}

}  // namespace
