// Start-up and shutdown of the whole frontend with the fake host.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/files/festate.h"
#include "odd_files.h"
#include "host_fixture.h"
#include "platform/temporary_files.h"

namespace {

class Startup : public frontend_host_test {
protected:
    // Runs until the given pass and returns the window's size seen there.
    std::pair<int, int> window_size_of(std::vector<std::string> args, int exit_code = 0)
    {
        std::pair<int, int> size;
        host.on_pass = [&] {
            SDL_GetWindowSize(fe.window, &size.first, &size.second);
            fe.quit = 1;
        };
        EXPECT_EQ(run(args), exit_code);
        return size;
    }
};

TEST_F(Startup, WindowSizeIsFittedToTheDesktopAndTheLoweredScaleSaved)
{
    struct Case {
        std::vector<std::string> args;
        int desktop_w, desktop_h;
        int w, h;
        const char* saved;
    } cases[] = {
        {{"--rotate", "3"}, 1920, 1080, 720, 960, "window_scale = 3"},
        {{"--rotate", "3"}, 1366, 768, 480, 640, "window_scale = 2"},
        {{"--rotate", "0", "--scale", "2"}, 1920, 1080, 640, 480, "window_scale = 2"},
        {{"--window", "1280x800"}, 1366, 768, 1280, 800, nullptr},
        {{"--rotate", "0", "--window", "300x800"}, 1920, 1080, 960, 720, nullptr},
        {{"--rotate", "0", "--window", "12x34x"}, 1920, 1080, 960, 720, nullptr},
    };
    for (const Case& c : cases) {
        host = fake_host{};
        host.desktop_w = c.desktop_w;
        host.desktop_h = c.desktop_h;
        std::filesystem::remove(data_file("settings.ini"));
        const auto size = window_size_of(c.args);
        EXPECT_EQ(size.first, c.w) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(size.second, c.h) << c.args[0] << " " << c.args[1];
        if (c.saved) {
            EXPECT_NE(read_text(data_file("settings.ini")).find(c.saved), std::string::npos) << c.saved;
        }
        settings_clear(&fe.store);
    }
}

TEST_F(Startup, DataFolderHoldsItsFoldersAndNvramOnlyWithNvramSave)
{
    window_size_of({});
    for (const char* sub : {"states", "screenshots", "movies", "nvram"})
        EXPECT_TRUE(std::filesystem::is_directory(data_file(sub))) << sub;
    EXPECT_TRUE(host_logged("Test Game: Frontend starting; data folder " + data + "/\n"));
    EXPECT_TRUE(host_logged("version: Test Edition A (test_a)"));
    EXPECT_TRUE(host_logged("renderer: "));
    EXPECT_TRUE(host_logged("audio: 48000 Hz, 2 ch, buffer 1024 samples, target latency 64 ms"));
    std::filesystem::remove_all(data);
    for (int e = 0; e < 3; e++)
        test_adapter_null_slot(&test_adapter_editions()[e], slot_nvram_save);
    window_size_of({});
    EXPECT_TRUE(std::filesystem::is_directory(data_file("states")));
    EXPECT_FALSE(std::filesystem::exists(data_file("nvram")));
}

TEST_F(Startup, TemporariesThatWritersLeftAreRemovedOthersKept)
{
    const pid_t gone = fork();  // a writer killed while it wrote
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string of_gone = std::string(".rq7k-").append(std::to_string(gone)).append("-0.tmp");
    const std::vector<std::string> stale = {
        "settings.ini" + of_gone,
        "states/test_a-00000000/slot01.fest" + of_gone,
        "states/test_a-00000000/slot04.fest.bak" + of_gone,
        "nvram/test_a.nv" + of_gone,
    };
    const std::vector<std::string> kept = {
        "states/test_a-00000000/slot02.fest", "screenshots/notes.tmp.txt",
        "movies/movie.femv" + of_gone,  // not a folder of the atomic writer's
        // Named as earlier builds named theirs, as any file of the user's
        // may be: no name the writer makes.
        "screenshots/test_a-shot-20000101-000000-005.png.tmp", "screenshots/my-notes.tmp",
        "report.2024.12.tmp", "states/test_a-00000000/slot05.fest." + std::to_string(gone) + ".0.tmp",
    };
    const timespec old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    for (const std::vector<std::string>* names : {&stale, &kept})
        for (const std::string& name : *names) {
            std::filesystem::create_directories(std::filesystem::path(data_file(name)).parent_path());
            write_text(data_file(name), "x");
            ASSERT_EQ(utimensat(AT_FDCWD, data_file(name).c_str(), old, 0), 0);
        }
    // Written a moment ago, its writer gone: no age keeps it. Under the same
    // pid, one whose writer holds its lock stays.
    const std::string fresh = data_file("states/test_a-00000000/slot03.fest" + of_gone);
    write_text(fresh, "x");
    const std::string held = data_file("states/test_a-00000000/slot06.fest" + of_gone);
    write_text(held, "x");
    const int writer = open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock_as_writer(writer), lock_try::taken);
    window_size_of({});
    close(writer);
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(data_file(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(data_file(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(host_logged("removed 4 temporary files left by writers that no longer run"));
    // The replaced state's second name, with nothing at the slot's name: the state is put back there.
    EXPECT_EQ(read_text(data_file("states/test_a-00000000/slot04.fest")), "x");
    EXPECT_TRUE(host_logged("finishing saves cut short: put back 1 state file from temporary names"));
}

TEST_F(Startup, NoRomOpensTheMainMenuWithTheReason)
{
    window_size_of({"--no-menu"});
    EXPECT_FALSE(fe.running);
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
    EXPECT_STREQ(fe.rom_message, "No ROM set for Test Edition A. Open ROM Configuration and pick test_a.rom.");
}

TEST_F(Startup, RejectedRomShowsTheMenuAndTheBoardsMessage)
{
    write_text(at("bad.rom"), "nothing");
    window_size_of({"--no-menu", at("bad.rom")});
    EXPECT_FALSE(fe.rom_loaded);
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
    EXPECT_TRUE(host_logged("ROM " + at("bad.rom") + " rejected: " + fe.rom_message));
}

TEST_F(Startup, StateFileIsIgnoredWithoutARomAndRejectedWithItsReason)
{
    write_text(at("a.state"), "FESTATE1 but not really");
    window_size_of({"--state", at("a.state")});
    EXPECT_EQ(host_log().find("--state"), std::string::npos);  // no ROM: not a word

    window_size_of({"--rom", rom, "--state", at("a.state"), "--no-menu"});
    EXPECT_TRUE(host_logged("--state " + at("a.state") + " rejected: "));
    EXPECT_TRUE(fe.running);  // "--no-menu" still starts the game
    // A file that is not there, and one at a path longer than the frontend's
    // paths (there, but never opened), cannot be read.
    const std::string name = "/long.state";
    std::string folder = root;
    while (folder.size() + 200 + name.size() + 1 < PATH_CAPACITY)
        folder.append("/").append(199, 'd');
    const size_t filler = PATH_CAPACITY - folder.size() - 1 - name.size();
    folder.append("/").append(filler, 'f');
    std::filesystem::create_directories(folder);
    const std::string too_long = folder + name;
    ASSERT_EQ(too_long.size(), PATH_CAPACITY);  // one byte longer than the longest path the frontend holds
    write_text(too_long, "FESTATE1 but not really");
    for (const std::string& unreadable : {at("missing.state"), too_long}) {
        SCOPED_TRACE(unreadable.size());
        window_size_of({"--rom", rom, "--state", unreadable});
        EXPECT_TRUE(
            host_logged("/" + std::filesystem::path(unreadable).filename().string() + " rejected: cannot read file\n"));
        EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
    }
}

// A log that cannot be made is told on stderr and by a toast once the window is up.
TEST_F(Startup, ALogThatCannotBeMadeIsTold)
{
    std::filesystem::create_directories(data_file("frontend.log/inside"));
    std::string toast;
    host.on_pass = [&] {
        toast = fe.toast_text;
        fe.quit = 1;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({}), 0);
    const std::string told = "log " + data_file("frontend.log") + " not written: Is a directory";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("] " + told + "\n"), std::string::npos);
    EXPECT_EQ(toast, told);
}

// A "--state" file that is no regular file or larger than any container
// cannot be read, and is refused saying so; a file of junk by the
// container's check.
TEST_F(Startup, OddStateFilesAreRefusedWithTheirReason)
{
    const std::string path = at("odd.fest");
    for (const odd_case& c : odd_cases) {
        SCOPED_TRACE(c.name);
        fe.adapter = &test_adapter_editions()[0];
        place_odd_file(c.kind, path, festate_size_max());
        window_size_of({"--rom", rom, "--state", path});
        const std::string prefix = "--state " + path + " rejected: ";
        EXPECT_TRUE(host_logged(prefix + (c.reason ? "cannot read file\n" : "")));
        EXPECT_FALSE(fe.running);
    }
}

TEST_F(Startup, AGoodStateFileRunsWithoutAResetAndAnotherEditionsIsRefused)
{
    const std::string rom_b = at("game_b.rom");
    ASSERT_TRUE(test_adapter_write_rom(rom_b, "test_b"));
    auto save_state_after = [&](std::vector<std::string> args, const std::string& file) {
        host = fake_host{};
        host.pass_ms = 17;
        host.on_pass = [&] {
            if (host.pass == 10) {
                size_t length = 0;
                uint8_t* data = festate_write(&length);
                ASSERT_NE(data, nullptr);
                write_text(file, std::string(reinterpret_cast<char*>(data), length));
                free(data);
                fe.quit = 1;
            }
        };
        ASSERT_EQ(run(args), 0);
        settings_clear(&fe.store);
    };
    save_state_after({"--no-menu", "--rom", rom}, at("a.fest"));
    save_state_after({"--no-menu", "--version", "test_b", "--rom", rom_b}, at("b.fest"));
    const uint32_t saved_frame = 9;  // nine frames of 17 ms before the tenth pass's save

    host = fake_host{};
    test_adapter_clear_calls();
    uint32_t frame_at_start = 0;
    bool running = false, menu = true;
    host.on_pass = [&] {
        frame_at_start = test_adapter_state().frame;
        running = fe.running;
        menu = fe.menu_active;
        fe.quit = 1;
    };
    ASSERT_EQ(run({"--version", "test_a", "--rom", rom, "--state", at("a.fest")}), 0);
    EXPECT_TRUE(running);
    EXPECT_FALSE(menu);
    EXPECT_EQ(frame_at_start, saved_frame);
    EXPECT_TRUE(calls_starting("reset").empty());  // run from the state, not from power-on
    EXPECT_TRUE(calls_starting("set_dip_switches").empty());
    settings_clear(&fe.store);

    window_size_of({"--version", "test_a", "--rom", rom, "--state", at("b.fest")});
    EXPECT_TRUE(host_logged("--state " + at("b.fest") + " rejected: "));
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
}

TEST_F(Startup, OverlongPathsAreRefusedNotCut)
{
    const std::string path = root + "/" + std::string(2100, 'r') + ".rom";
    window_size_of({"--rom", path, "--screenshot", path}, 1);               // no screenshot can be written
    EXPECT_TRUE(host_logged("ROM path rejected: longer than 2047 bytes"));  // refused as a set that does not load
    EXPECT_TRUE(
        host_logged("--screenshot ignored: the path is longer than " + std::to_string(WRITABLE_PATH_MAX) + " bytes"));
    EXPECT_TRUE(calls_starting("load_rom").empty());
}

TEST_F(Startup, WithoutAnAudioDriverTheGameRunsSilent)
{
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    host.pass_ms = 17;
    host.quit_after = 10;
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    EXPECT_TRUE(host_logged("audio disabled: "));
    EXPECT_EQ(fe.audio_device, 0u);
    EXPECT_GT(fe.frames_played, 0u);
}

// A run given "--frames" or "--screenshot" is a script: when it cannot do
// what it asks it ends with exit status 1 and the reason, and never waits.
TEST_F(Startup, ScriptedRunsThatCannotDoTheirWorkFail)
{
    write_text(at("bad.rom"), "nothing");
    const std::string no_folder = at("no/such/dir/x.png");
    const struct {
        std::vector<std::string> args;
        int fail_at_frame;
        int exit_code;
        std::string logged;
        uint64_t frames;
    } cases[] = {
        {{"--no-menu", "--frames", "60"},
         -1,
         1,
         "--frames 60: no game can start: No ROM set for Test Edition A. Open ROM Configuration and pick test_a.rom.",
         0},
        {{"--frames", "60", at("bad.rom")}, -1, 1, "--frames 60: no game can start: ", 0},
        {{"--no-menu", "--frames", "60", rom},
         5,
         1,
         "--frames 60: the game stopped at frame 6: test failure at frame 5",
         6},
        {{"--no-menu", "--frames", "20", rom, "--screenshot", no_folder},
         -1,
         1,
         "--screenshot " + no_folder + " not written: No such file or directory",
         20},
        {{"--no-menu", "--frames", "20", rom, "--screenshot", at("shot.png")}, -1, 0, "exit: 20 frames", 20},
    };
    for (const auto& c : cases) {
        test_adapter_configure(test_adapter_config{.fail_at_frame = c.fail_at_frame});
        host = fake_host{};
        host.pass_ms = 17;
        EXPECT_EQ(run(c.args), c.exit_code) << c.logged;
        EXPECT_TRUE(host_logged(c.logged)) << c.logged;
        EXPECT_EQ(fe.frames_played, c.frames) << c.logged;
        EXPECT_LT(host.pass, 100) << c.logged;  // ended at once, not by the fixture's safety net
        settings_clear(&fe.store);
    }
    EXPECT_TRUE(std::filesystem::exists(at("shot.png")));
    EXPECT_FALSE(std::filesystem::exists(at("no")));
}

}  // namespace
