// rq7k as a player runs it, saving where room is short and over states of
// other builds: a save needs room for the new state only and never loses the
// file it replaces; the start-up clean-up removes the program's own leftover
// temporary files and nothing else.
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/board/program_fixture.h"
#include "tests/ended_process.h"
#include "tests/exfat_image.h"
#include "tests/frontend/x_session.h"
#include "tests/small_tmpfs.h"
#include "tests/stopped_process.h"
#include "tests/text_contains.h"

namespace fs = std::filesystem;

namespace {

// Waits until the clock has passed the second it reads now: a save after it
// carries another save time than one before.
void next_second()
{
    const time_t now = time(nullptr);
    while (time(nullptr) == now)
        usleep(20000);
}

class SavingProgram : public program_test {
protected:
    std::string autosave() const { return data() + "/states/tormek-8E447448/autosave.fest"; }

    // Starts the set, stderr to err_path, and waits until the game runs;
    // with namespaced, in a pid namespace of its own (pid 2 there, behind a
    // shell as the namespace's first process, as a container runs it). The
    // pid it is signalled by, or -1 when it did not start.
    pid_t start_playing(process& game, const std::string& err_path, const std::vector<std::string>& extra_env,
                        bool namespaced)
    {
        std::vector<std::string> environment = env();
        environment.insert(environment.end(), extra_env.begin(), extra_env.end());
        std::vector<std::string> args = {"--no-menu", "--rom", set};
        game.working_dir = root;
        if (!game.start(namespaced ? "/usr/bin/unshare" : RQ7K_PROGRAM, namespaced ? in_own_pid_namespace(args) : args,
                        environment, "", err_path))
            return -1;
        // In the namespace: unshare's child, the shell, and the shell's.
        pid_t playing = game.pid;
        for (int generation = 0; namespaced && generation < 2 && playing > 0; generation++) {
            const std::string children =
                "/proc/" + std::to_string(playing) + "/task/" + std::to_string(playing) + "/children";
            pid_t child = 0;
            eventually([&] { return std::ifstream(children) >> child && child > 0; }, 60);
            playing = child > 0 ? child : -1;
        }
        const bool started = eventually([&] { return contains(read_text(err_path), "] ROM loaded: "); }, 60);
        return started ? playing : -1;
    }

    // Plays the set until the game runs, then asks it to quit (SIGTERM)
    // with the step preload's stop point in extra_env: the game's pid once
    // it stopped inside its save (or, when may_end, ended), -1 when it never
    // ran or did neither.
    pid_t quit_stopping_in_save(process& game, const std::string& err_path, const std::vector<std::string>& extra_env,
                                bool namespaced, bool may_end = false)
    {
        const pid_t playing = start_playing(game, err_path, extra_env, namespaced);
        if (playing <= 0)
            return -1;
        kill(playing, SIGTERM);
        const bool stopped_there =
            eventually([&] { return process_stopped(playing) || (may_end && kill(playing, 0) != 0); }, 60);
        return stopped_there ? playing : -1;
    }

    // A quit frozen inside its autosave (its new state and the old one's
    // second name made) while meet(the files it left) runs; once it goes on,
    // its save ends as any other: it stands, the autosave it replaced is the
    // .bak, and nothing is left.
    void frozen_save_meets(bool on_exfat, const std::function<void(const std::vector<std::string>& left)>& meet)
    {
        const std::string before = read_text(autosave());
        process frozen;
        const pid_t playing = quit_stopping_in_save(
            frozen, at("frozen.txt"), counted_steps(on_exfat ? "RQ7K_STOP_AT=3" : "RQ7K_STOP_AT=2"), false);
        ASSERT_GT(playing, 0) << read_text(at("frozen.txt"));
        const std::vector<std::string> left = temporary_files();
        ASSERT_EQ(left.size(), 2u) << "the new state and the old one's second name";
        meet(left);
        kill(playing, SIGCONT);
        ASSERT_EQ(frozen.wait(120), 0);
        const std::string err = read_text(at("frozen.txt"));
        EXPECT_TRUE(contains(err, "] autosaved to " + autosave() + "\n")) << err;
        EXPECT_TRUE(read_text(autosave()) != before);
        EXPECT_TRUE(read_text(autosave() + ".bak") == before) << "the autosave it replaced is the .bak";
        EXPECT_TRUE(temporary_files().empty());
    }

    // Plays the set until the game runs, then ends it as a quit does
    // (SIGTERM: the autosave is written); its exit status, NOT_STARTED when
    // the game never ran, stderr in err. Returns in a later second than its
    // save's: two quits in one second at one frame count would save the same
    // bytes, and a test could not tell the new state from the old one.
    static constexpr int NOT_STARTED = -3;
    int play_and_quit(std::string* err, const std::vector<std::string>& extra_env = {}, bool namespaced = false)
    {
        process game;
        const pid_t playing = start_playing(game, at("stderr.txt"), extra_env, namespaced);
        if (playing > 0)
            kill(playing, SIGTERM);
        const int status = game.wait(120);
        *err = read_text(at("stderr.txt"));
        next_second();
        return playing > 0 ? status : NOT_STARTED;
    }

    // Runs the program for a few frames (such a run writes no autosave) with
    // the options, in a pid namespace of its own when namespaced; its exit
    // status.
    int run_briefly(const std::vector<std::string>& options, bool namespaced = false)
    {
        std::vector<std::string> args = {"--no-menu", "--frames", "5", "--rom", set};
        args.insert(args.end(), options.begin(), options.end());
        process game;
        game.working_dir = root;
        if (!game.start(namespaced ? "/usr/bin/unshare" : RQ7K_PROGRAM, namespaced ? in_own_pid_namespace(args) : args,
                        env(), "", at("stderr.txt")))
            return -2;
        return game.wait(120);
    }

    // unshare's arguments that run the program with args as pid 2 of a pid
    // namespace of its own: the namespace's first process, pid 1, takes no
    // signal it has no handler for, not even from itself, and a shell is
    // that (it waits for the game, exiting with its status).
    static std::vector<std::string> in_own_pid_namespace(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"--pid", "--fork", "--kill-child", "--", "/bin/sh", "-c", "\"$@\"; exit $?",
                                        "sh", RQ7K_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // on_each_file_system, each pass begun with an autosave and its .bak;
    // a skip, saying why, where pid namespaces of the test's own cannot be
    // made.
    void with_pid_namespaces_on_each_file_system(const std::function<void(bool on_exfat)>& pass)
    {
        process probe;
        if (!probe.start("/usr/bin/unshare", {"--pid", "--fork", "--", "/bin/true"}, {}, "/dev/null", "/dev/null"))
            GTEST_SKIP() << "/usr/bin/unshare cannot start";
        if (probe.wait(60) != 0)
            GTEST_SKIP() << "unshare --pid is refused (no privilege)";
        on_each_file_system([&](const char*, bool on_exfat) {
            std::string err;
            for (int save = 0; save < 2; save++)
                ASSERT_EQ(play_and_quit(&err), 0) << err;
            pass(on_exfat);
        });
    }

    // The pass run on the temporary folder's file system, then on exFAT,
    // which has no hard links, in a fresh data folder. Where exFAT cannot be
    // mounted that half is a skip, saying why (a failure of the first half
    // still fails the test); a fatal failure ends the test.
    void on_each_file_system(const std::function<void(const char* where, bool on_exfat)>& pass)
    {
        for (const bool on_exfat : {false, true}) {
            const char* where = on_exfat ? "exFAT" : "the temporary folder";
            SCOPED_TRACE(where);
            std::unique_ptr<exfat_image> disk;
            if (on_exfat) {
                fs::remove_all(data());  // the first pass's files
                fs::create_directories(data());
                disk = std::make_unique<exfat_image>(at("exfat.img"), data(), 64 << 20);
                if (!disk->mounted())
                    GTEST_SKIP() << "exFAT not tried: " << disk->refusal();
            }
            pass(where, on_exfat);
            if (HasFatalFailure())
                return;
        }
    }

    // The environment of a run whose links and renames naming the autosave
    // are counted (a preload of the test's own).
    static std::vector<std::string> counted_steps()
    {
        return {"LD_PRELOAD=" RQ7K_STEP_KILLER, "RQ7K_STEP_FILE=autosave.fest",
                "ASAN_OPTIONS=verify_asan_link_order=0"};
    }
    // counted_steps with one more setting of the preload's.
    static std::vector<std::string> counted_steps(const std::string& setting)
    {
        std::vector<std::string> environment = counted_steps();
        environment.push_back(setting);
        return environment;
    }
};

// With room for one state more but not two, an autosave over one without a
// .bak fits, and the old one becomes the .bak; with room for less than one,
// the save fails, says so on stderr, and the autosave and its .bak stay.
TEST_F(SavingProgram, SaveNeedsRoomForTheNewStateOnly)
{
    small_tmpfs disk(data(), 8 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs of the test's own: " << disk.refusal();
    std::string err;
    ASSERT_EQ(play_and_quit(&err), 0) << err;
    const std::string first = read_text(autosave());
    ASSERT_FALSE(first.empty()) << err;
    ASSERT_FALSE(fs::exists(autosave() + ".bak"));
    // Two saves may hold the same bytes: files are told apart by their
    // inodes, which a rename or a link keeps.
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first_file = inode(autosave());

    // A state's size follows how far the game ran (its RAM is compressed):
    // each save is judged by its own size.
    const uint64_t state = first.size();
    // Leaves room for one state and a half, then for less than one; the
    // room left.
    const auto fill_to = [&](const std::string& name, uint64_t room) {
        const uint64_t free = disk.free_bytes();
        if (free > room)
            write_text(data() + "/" + name, std::string(free - room, 'f'));
        EXPECT_LE(disk.free_bytes(), room);
        return disk.free_bytes();
    };
    const uint64_t room = fill_to("filler-1", state + state / 2);
    ASSERT_EQ(play_and_quit(&err), 0) << err;
    EXPECT_TRUE(contains(err, "] autosaved to " + autosave() + "\n")) << err;
    const std::string second = read_text(autosave());
    EXPECT_TRUE(read_text(autosave() + ".bak") == first) << "the first autosave is the .bak";
    EXPECT_EQ(inode(autosave() + ".bak"), first_file) << "the first autosave's file is the .bak";
    EXPECT_NE(inode(autosave()), first_file) << "a new file holds the autosave";
    EXPECT_LT(room, first.size() + second.size()) << "no room for the old state and the new";
    EXPECT_EQ(run_briefly({"--state", autosave()}), 0) << "the new autosave is whole: " << read_text(at("stderr.txt"));

    // A quit by a signal has no one to ask: the run ends without the
    // autosave it asked for, says why, and fails.
    fill_to("filler-2", state / 2);
    ASSERT_EQ(play_and_quit(&err), 1) << err;
    const std::string no_room = "] Save failed: " + autosave() + ": No space left on device\n";
    EXPECT_TRUE(contains(err, no_room)) << err;
    EXPECT_TRUE(contains(read_text(data() + "/frontend.log"), no_room));
    EXPECT_TRUE(read_text(autosave()) == second) << "the autosave is as it was";
    EXPECT_TRUE(read_text(autosave() + ".bak") == first) << "the first autosave is the .bak";
    EXPECT_TRUE(temporary_files().empty());
}

// The quit's autosave killed at each of its links and renames (a preload of
// the test's own counts those that name the autosave), on the temporary
// folder's file system and on exFAT, which has no hard links: the next start
// finishes the save, and then the autosave's name holds a state that loads,
// the new one or the one it was to replace, and the .bak the state that the
// autosave's file replaced.
TEST_F(SavingProgram, QuitKilledAtEachStepOfItsAutosaveLosesNoState)
{
    const std::vector<std::string> counted = counted_steps();
    on_each_file_system([&](const char* where, bool on_exfat) {
        std::string err;
        for (int save = 0; save < 2; save++)  // an autosave and its .bak
            ASSERT_EQ(play_and_quit(&err), 0) << err;
        // One quit whose steps are written down, to learn them.
        std::vector<std::string> logged = counted;
        logged.push_back("RQ7K_STEP_LOG=" + at("steps.txt"));
        fs::remove(at("steps.txt"));
        ASSERT_EQ(play_and_quit(&err, logged), 0) << err;
        const std::string steps = read_text(at("steps.txt"));
        ASSERT_EQ(steps, on_exfat ? "link\nrename\nrename\nrename\n" : "link\nrename\nrename\n");
        const int count = int(std::count(steps.begin(), steps.end(), '\n'));
        for (int step = 1; step <= count; step++) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            const std::string before = read_text(autosave()), before_backup = read_text(autosave() + ".bak");
            std::vector<std::string> killed = counted;
            killed.push_back("RQ7K_KILL_AT=" + std::to_string(step));
            ASSERT_NE(play_and_quit(&err, killed), NOT_STARTED) << err;
            ASSERT_FALSE(contains(err, "] autosaved to ")) << err;
            ASSERT_EQ(run_briefly({}), 0) << read_text(at("stderr.txt"));  // the next start
            const std::string now = read_text(autosave()), backup = read_text(autosave() + ".bak");
            ASSERT_FALSE(now.empty()) << "nothing at the autosave's name";
            EXPECT_TRUE(now == before ? backup == before_backup : backup == before)
                << "the replaced state is the autosave or its .bak";
            EXPECT_EQ(run_briefly({"--state", autosave()}), 0) << read_text(at("stderr.txt"));
            std::printf("%s, killed before step %d: the autosave holds the %s state\n", where, step,
                        now == before ? "old" : "new");
        }
    });
}

// The quit's autosave killed part way, then the player plays on; the next
// start finishes the killed save by what its files are, whatever their
// times say:
// - killed after the link that keeps the old autosave aside, before the new
//   one takes its name (on exFAT, which has no links: the old one moved
//   aside), then two quits: the start after leaves the last autosave with
//   the one before it as its .bak, never the old one's second name;
// - over an autosave restored from an archive with its old time, killed
//   after the new one took its name: the restored one becomes the .bak.
TEST_F(SavingProgram, KilledAutosaveIsFinishedByWhatItsFilesAreNotByTheirTimes)
{
    const struct {
        const char* what;
        int quits_before;
        bool restored;  // the first autosave restored, the save killed after the new one took its name
        int quits_after;
    } cases[] = {
        {"killed after the link, then two quits", 2, false, 2},
        {"(a) over an autosave restored with its old time", 3, true, 0},
    };
    on_each_file_system([&](const char*, bool on_exfat) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            fs::remove_all(data() + "/states");
            std::string err, archived;  // the first autosave, copied away
            for (int quit = 0; quit < c.quits_before; quit++) {
                ASSERT_EQ(play_and_quit(&err), 0) << err;
                if (archived.empty())
                    archived = read_text(autosave());
            }
            const time_t now = time(nullptr);
            if (c.restored) {
                // As cp -p from the archive: the first autosave, its time years back.
                write_text(autosave(), archived);
                const timespec years_ago[2] = {{now - 3 * 365 * 86400, 0}, {now - 3 * 365 * 86400, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, autosave().c_str(), years_ago, 0), 0);
            }
            const std::string before = read_text(autosave());
            std::vector<std::string> killed = counted_steps();
            const int step = c.restored ? (on_exfat ? 4 : 3) : (on_exfat ? 3 : 2);
            killed.push_back("RQ7K_KILL_AT=" + std::to_string(step));
            ASSERT_NE(play_and_quit(&err, killed), NOT_STARTED) << err;
            ASSERT_FALSE(contains(err, "] autosaved to ")) << err;
            std::vector<std::string> autosaves;
            for (int quit = 0; quit < c.quits_after; quit++) {
                ASSERT_EQ(play_and_quit(&err), 0) << err;
                ASSERT_TRUE(contains(err, "] autosaved to ")) << err;
                autosaves.push_back(read_text(autosave()));
            }
            ASSERT_EQ(run_briefly({}), 0) << read_text(at("stderr.txt"));  // the start after
            if (!c.restored) {
                ASSERT_TRUE(autosaves[0] != autosaves[1]) << "two autosaves of other times";
                EXPECT_TRUE(read_text(autosave()) == autosaves[1]) << "the last autosave is the autosave";
                EXPECT_TRUE(read_text(autosave() + ".bak") == autosaves[0]) << "the autosave before it is the .bak";
            } else {
                EXPECT_TRUE(read_text(autosave()) != before) << "the killed save's autosave is the autosave";
                EXPECT_TRUE(read_text(autosave() + ".bak") == archived) << "the restored autosave is the .bak";
                EXPECT_EQ(run_briefly({"--state", autosave()}), 0) << read_text(at("stderr.txt"));
            }
            EXPECT_TRUE(temporary_files().empty());
        }
    });
}

// Two instances quitting in the same moment save the one autosave at once,
// each link and rename of it slowed (30 ms) so that the saves overlap, on
// the temporary folder's file system and on exFAT. A save that meets the
// other's fails and says so; each that said it saved stands as the
// autosave or its .bak, the one from before both as the .bak when only one
// saved. The two instances' boards read their clocks an hour apart (each
// in a time zone of its own), so that their states differ whatever frames
// each has played; each round saves in a later second than the one before.
TEST_F(SavingProgram, TwoInstancesQuittingAtOnceLoseNoSaveTheyConfirmed)
{
    const auto slow_in = [](const char* zone) {
        std::vector<std::string> environment = counted_steps("RQ7K_STEP_MS=30");
        environment.push_back(std::string("TZ=") + zone);
        return environment;
    };
    on_each_file_system([&](const char*, bool) {
        std::string err;
        for (int save = 0; save < 2; save++)  // an autosave and its .bak
            ASSERT_EQ(play_and_quit(&err), 0) << err;
        int met = 0;
        for (int round = 0; round < 4; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string before = read_text(autosave()), before_backup = read_text(autosave() + ".bak");
            process first, second;
            const pid_t one = start_playing(first, at("first.txt"), slow_in("UTC0"), false);
            const pid_t other = start_playing(second, at("second.txt"), slow_in("UTC-1"), false);
            ASSERT_GT(one, 0) << read_text(at("first.txt"));
            ASSERT_GT(other, 0) << read_text(at("second.txt"));
            kill(one, SIGTERM);
            kill(other, SIGTERM);
            int saved = 0;
            for (auto& [game, err_path] : {std::pair{&first, at("first.txt")}, std::pair{&second, at("second.txt")}}) {
                const int status = game->wait(120);
                const std::string said = read_text(err_path);
                const bool confirmed = contains(said, "] autosaved to " + autosave() + "\n");
                EXPECT_EQ(status, confirmed ? 0 : 1) << "a quit whose autosave failed fails";
                EXPECT_TRUE(confirmed
                            || contains(said, "] Save failed: " + autosave() + ": another instance is saving it\n"))
                    << said;
                saved += confirmed;
            }
            met += saved < 2;
            const std::string now = read_text(autosave()), backup = read_text(autosave() + ".bak");
            if (saved == 2) {
                EXPECT_TRUE(now != before && backup != before && backup != before_backup && now != backup)
                    << "both saves stand";
            } else if (saved == 1) {
                EXPECT_TRUE(now != before) << "the save stands";
                EXPECT_TRUE(backup == before) << "the autosave from before both is the .bak";
            } else {
                EXPECT_TRUE(now == before && backup == before_backup);
            }
            EXPECT_TRUE(temporary_files().empty());
            next_second();
        }
        std::printf("%d of 4 rounds had one save meet the other\n", met);
        ASSERT_EQ(run_briefly({"--state", autosave()}), 0) << read_text(at("stderr.txt"));
    });
}

// The game in a pid namespace of its own (pid 2 there, as a container runs
// it): its quit's autosave killed once the new state
// took the name, the game started again at once under the same pid, a quit,
// and a later start. The killed save's writer is gone whatever pid the new
// game has: the state the new one replaced becomes the .bak at once, and
// the next save's .bak is the state before it.
TEST_F(SavingProgram, KilledAutosaveOfAGameInItsOwnPidNamespaceIsFinishedAtItsRestart)
{
    with_pid_namespaces_on_each_file_system([&](bool on_exfat) {
        std::string err;
        const std::string first = read_text(autosave());
        // Killed before the old state's second name takes the .bak's.
        ASSERT_NE(play_and_quit(&err, counted_steps(on_exfat ? "RQ7K_KILL_AT=4" : "RQ7K_KILL_AT=3"), true), NOT_STARTED)
            << err;
        ASSERT_FALSE(contains(err, "] autosaved to ")) << err;
        const std::string killed = read_text(autosave());
        ASSERT_TRUE(killed != first) << "the killed save's state took the name";
        ASSERT_EQ(play_and_quit(&err, {}, true), 0) << err;
        ASSERT_TRUE(contains(err, "] autosaved to ")) << err;
        const std::string last = read_text(autosave());
        ASSERT_EQ(run_briefly({}, true), 0) << read_text(at("stderr.txt"));  // a later start
        EXPECT_TRUE(read_text(autosave()) == last) << "the last autosave is the autosave";
        EXPECT_TRUE(read_text(autosave() + ".bak") == killed) << "the state it replaced is the .bak";
        EXPECT_TRUE(temporary_files().empty());
    });
}

// A quit frozen inside its autosave (stopped before its new state takes the
// name) while another instance starts in a pid namespace of its own, where
// the frozen one's pid names no process: the start leaves the frozen save's
// files, and once it goes on, the save ends as any other.
TEST_F(SavingProgram, SaveFrozenPartWayKeepsItsFilesFromAnotherInstancesStart)
{
    with_pid_namespaces_on_each_file_system([&](bool on_exfat) {
        frozen_save_meets(on_exfat, [&](const std::vector<std::string>& left) {
            EXPECT_EQ(run_briefly({}, true), 0) << read_text(at("stderr.txt"));
            EXPECT_EQ(temporary_files(), left) << read_text(at("stderr.txt"));
        });
    });
}

// A killed save's files finished by a start that is stopped just before its
// last step of them (the preload stops it: on exFAT, which has no links, at
// its rename of the old state's second name, else at its removal of it),
// while a game in a pid namespace of its own, under the killed game's pid,
// quits: its autosave's files would take the killed save's names. The start
// holds the files it finishes: the quit's save fails at once, saying so, or
// saves beside them; once both go on, no state is lost: the state that the
// killed save left at the autosave's name (the old one, or on exFAT its own
// new one, which the start puts there) stands as the autosave, or as its
// .bak behind the quit's confirmed one.
TEST_F(SavingProgram, StartFinishingAKilledSaveKeepsItsFilesFromASaveOfTheSameNames)
{
    with_pid_namespaces_on_each_file_system([&](bool on_exfat) {
        std::string err;
        // An autosave of its own second: it differs from its .bak and from
        // every state saved after it.
        next_second();
        ASSERT_EQ(play_and_quit(&err), 0) << err;
        const std::string before = read_text(autosave());
        next_second();
        // Killed with its new state and the old one's second name made (on
        // exFAT: the old one moved aside, nothing at the autosave's name).
        play_and_quit(&err, counted_steps(on_exfat ? "RQ7K_KILL_AT=3" : "RQ7K_KILL_AT=2"), true);
        ASSERT_FALSE(contains(err, "] autosaved to ")) << err;
        const std::vector<std::string> left = temporary_files();
        ASSERT_EQ(left.size(), 2u) << "the new state and the old one's second name";
        std::string standing = before;  // the state the start leaves at the autosave's name
        for (const std::string& name : left)
            if (on_exfat && !contains(name, ".bak."))
                standing = read_text(name);
        std::vector<std::string> environment = env();
        for (const std::string& setting : counted_steps(on_exfat ? "RQ7K_STOP_AT=2" : "RQ7K_UNLINK_STOP_AT=2"))
            environment.push_back(setting);
        process start;
        start.working_dir = root;
        ASSERT_TRUE(
            start.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "5", "--rom", set}, environment, "", at("start.txt")));
        ASSERT_TRUE(eventually([&] { return process_stopped(start.pid); }, 60)) << read_text(at("start.txt"));
        next_second();
        process quitting;
        const pid_t playing = quit_stopping_in_save(
            quitting, at("quit.txt"), counted_steps(on_exfat ? "RQ7K_STOP_AT=4" : "RQ7K_STOP_AT=2"), true, true);
        ASSERT_GT(playing, 0) << read_text(at("quit.txt"));
        kill(start.pid, SIGCONT);
        EXPECT_EQ(start.wait(120), 0) << read_text(at("start.txt"));
        kill(playing, SIGCONT);
        const int status = quitting.wait(120);
        err = read_text(at("quit.txt"));
        const bool confirmed = contains(err, "] autosaved to " + autosave() + "\n");
        EXPECT_EQ(status, confirmed ? 0 : 1) << "a quit whose autosave failed fails";
        EXPECT_TRUE(confirmed || contains(err, "] Save failed: " + autosave() + ": another instance is saving it\n"))
            << err;
        EXPECT_FALSE(contains(err, "state backup failed")) << err;
        ASSERT_EQ(run_briefly({}), 0) << read_text(at("stderr.txt"));  // a later start
        if (confirmed) {
            EXPECT_TRUE(read_text(autosave()) != standing) << "the quit's save stands";
            EXPECT_TRUE(read_text(autosave() + ".bak") == standing) << "the state it replaced is the .bak";
        } else {
            EXPECT_TRUE(read_text(autosave()) == standing) << "the state from before stands";
        }
        EXPECT_TRUE(temporary_files().empty());
        std::printf("%s: the quit %s\n", on_exfat ? "exFAT" : "the temporary folder",
                    confirmed ? "saved" : "failed, another save running");
    });
}

// A quit frozen inside its autosave (as in the test above) while another
// instance starts in a pid namespace of its own with no descriptor to spare
// (prlimit --nofile=7:7): a file it cannot open tells nothing of its writer,
// whatever the pid in its name says, and is left; once the save goes on, it
// ends as any other.
TEST_F(SavingProgram, FilesOfAFrozenSaveAreLeftByAStartThatCannotOpenThem)
{
    with_pid_namespaces_on_each_file_system([&](bool on_exfat) {
        frozen_save_meets(on_exfat, [&](const std::vector<std::string>& left) {
            process start;
            start.working_dir = root;
            ASSERT_TRUE(start.start("/usr/bin/unshare",
                                    {"--pid", "--fork", "--kill-child", "--", "/bin/sh", "-c", "\"$@\"; exit $?", "sh",
                                     "/usr/bin/prlimit", "--nofile=7:7", RQ7K_PROGRAM, "--no-menu", "--frames", "5",
                                     "--rom", set},
                                    env(), "", at("stderr.txt")));
            start.wait(120);  // short of descriptors, it may end either way
            EXPECT_EQ(temporary_files(), left) << read_text(at("stderr.txt"));
        });
    });
}

// A "--state" file that is missing while its .bak is there is rejected as a
// file that cannot be read; the program never loads the .bak in its place,
// and leaves it as it was.
TEST_F(SavingProgram, StateOptionOfAMissingFileIsRejectedAndItsBackupLeft)
{
    std::string err;
    ASSERT_EQ(play_and_quit(&err), 0) << err;
    fs::rename(autosave(), autosave() + ".bak");
    const std::string backup = read_text(autosave() + ".bak");
    process game;
    game.working_dir = root;
    ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--rom", set, "--state", autosave()}, env(), "", at("stderr.txt")));
    const std::string rejected = "] --state " + autosave() + " rejected: cannot read file\n";
    const bool told = eventually([&] { return contains(read_text(at("stderr.txt")), rejected); }, 60);
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(120), 0);
    err = read_text(at("stderr.txt"));
    EXPECT_TRUE(told) << err;
    EXPECT_FALSE(contains(err, "--state " + autosave() + " loaded")) << err;
    EXPECT_FALSE(fs::exists(autosave())) << "no game ran to be autosaved";
    EXPECT_TRUE(read_text(autosave() + ".bak") == backup);
}

// An autosave that another build wrote (its payload carries another build
// tag; this build refuses it) is kept as the .bak when the quit saves.
TEST_F(SavingProgram, SaveOverAnotherBuildsStateKeepsIt)
{
    std::string err;
    ASSERT_EQ(play_and_quit(&err), 0) << err;
    std::string other = read_text(autosave());
    ASSERT_GT(other.size(), 200u) << err;
    // The payload follows the header, the thumbnail and its length; its build
    // tag stands 8 bytes in. The checksum is made right again.
    uint16_t w = 0, h = 0;
    std::memcpy(&w, other.data() + 92, 2);
    std::memcpy(&h, other.data() + 94, 2);
    const size_t tag = 96 + 2 * size_t(w) * size_t(h) + 4 + 8;
    ASSERT_LT(tag + 4, other.size());
    other[tag] ^= 1;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(other.data()), uInt(other.size() - 4)));
    std::memcpy(other.data() + other.size() - 4, &crc, 4);
    write_text(autosave(), other);

    ASSERT_EQ(play_and_quit(&err), 0) << err;
    EXPECT_TRUE(contains(err, "] autosaved to " + autosave() + "\n")) << err;
    EXPECT_TRUE(read_text(autosave() + ".bak") == other) << "the other build's state is the .bak";
    EXPECT_TRUE(read_text(autosave()) != other);
}

// The start-up clean-up takes only the names the program's writer gives its
// temporary files, of writers that no longer run, in the data folder and
// its subfolders; the user's own files there stay, whatever they end in.
TEST_F(SavingProgram, StartUpRemovesOnlyTheProgramsOwnTemporaries)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    const std::string writer = std::to_string(dead);
    const std::string states = "states/tormek-8E447448/";
    for (const char* folder : {"screenshots", "nvram", "states/tormek-8E447448"})
        fs::create_directories(data() + "/" + folder);
    const struct {
        std::string name;
        bool kept;
    } cases[] = {
        {"screenshots/my-notes.tmp", true},
        {"notes.tmp", true},
        {states + "draft.1.tmp", true},
        {"nvram/notes.rq7k-0" + writer + "-3.tmp", true},
        {"screenshots/a.b.c.tmp", true},
        {"report.2024.12.tmp", true},
        {states + "holiday.2023.7.tmp", true},
        // An earlier build's form: left, as any name of the user's may be.
        {"settings.ini." + writer + ".3.tmp", true},
        {"settings.ini.rq7k-" + writer + "-3.tmp", false},
        {"screenshots/shot.png.rq7k-" + writer + "-0.tmp", false},
        {"nvram/tormek-8E447448.nv.rq7k-" + writer + "-2.tmp", false},
        // The state a killed save replaced, with nothing at the slot's name:
        // put back there.
        {states + "autosave.fest.bak.rq7k-" + writer + "-7.tmp", false},
        {states + "autosave.fest", true},
    };
    const timespec old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    for (const auto& c : cases) {
        if (contains(c.name, "autosave.fest") && !contains(c.name, ".tmp"))
            continue;
        write_text(data() + "/" + c.name, "the user's");
        ASSERT_EQ(utimensat(AT_FDCWD, (data() + "/" + c.name).c_str(), old, 0), 0) << c.name;
    }
    process game;
    game.working_dir = root;
    ASSERT_TRUE(game.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "5", "--rom", set}, env(), "", at("stderr.txt")));
    ASSERT_EQ(game.wait(120), 0) << read_text(at("stderr.txt"));
    EXPECT_TRUE(
        contains(read_text(at("stderr.txt")), "] removed 3 temporary files left by writers that no longer run\n"))
        << read_text(at("stderr.txt"));
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(data() + "/" + c.name), c.kept) << c.name;
}

}  // namespace
