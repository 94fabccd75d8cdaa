// fe_test_host run as its own process: the command line as users give it,
// signals, and a real X display under Xvfb.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "frontend/data_folder.h"
#include "png_decode.h"
#include "test_adapter.h"
#include "tests/temp_folder.h"

extern char** environ;

namespace {

struct process {
    pid_t pid = -1;
    // Starts program with args and the extra environment; stdout to out_path
    // when given.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& out_path = "")
    {
        std::vector<std::string> all_env;
        for (char** e = environ; *e; e++)
            all_env.push_back(*e);
        all_env.insert(all_env.end(), env.begin(), env.end());
        std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : all_env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!out_path.empty())
            posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return ok;
    }
    // The exit code, -1 after a signal or when it does not end in time.
    int wait(int seconds = 20)
    {
        for (int i = 0; i < seconds * 100; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    ~process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

class TestHostProcess : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        test_adapter_configure();
        ASSERT_TRUE(test_adapter_write_rom(at("game_a.rom"), "test_a"));
        char name[app_name_capacity];
        fe_app_name(test_adapter_set()->title, name);
        data = root + "/xdg/Quillbarrow/" + name;
    }
    std::vector<std::string> env(const char* video = "dummy") const
    {
        return {"SDL_VIDEODRIVER=" + std::string(video), "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + at("audio.raw"), "XDG_DATA_HOME=" + root + "/xdg",
                "FE_TEST_CALLS=" + at("calls.txt")};
    }
    std::string log() const { return read_text(data + "/frontend.log"); }
    std::string data;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(TestHostProcess, AcceptanceRunLeavesSettingsLogAndTheLastFrame)
{
    process p;
    const std::string rom = at("game_a.rom"), shot = at("out.png");
    ASSERT_TRUE(p.start(FE_TEST_HOST, {"--no-menu", "--rom", rom, "--frames", "120", "--screenshot", shot}, env()));
    ASSERT_EQ(p.wait(), 0);

    const std::string settings = read_text(data + "/settings.ini");
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.substr(0, settings.find('\n')), "# Settings written by the frontend. Safe to edit while the game is closed.");
    const std::string text = log();
    EXPECT_TRUE(contains(text, "] Test Game: Frontend starting; data folder " + data + "/\n"));
    EXPECT_TRUE(contains(text, "] version: Test Edition A (test_a)\n"));
    EXPECT_TRUE(contains(text, "] renderer: "));
    EXPECT_TRUE(contains(text, "] audio: 48000 Hz, 2 ch, buffer 1024 samples, target latency 64 ms\n"));
    char loaded[64];
    snprintf(loaded, sizeof loaded, " (fingerprint %08X)\n", test_adapter_fingerprint("test_a"));
    EXPECT_TRUE(contains(text, "] ROM loaded: " + rom + loaded));
    EXPECT_TRUE(contains(text, "] exit: 120 frames, 0 audio underruns, 0 drops\n"));

    const decoded_png png = decode_png(shot);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 240u);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t want = test_adapter_pixel(120, x, y);
            const uint8_t* px = &png.rgb[(size_t(y) * 320 + x) * 3];
            wrong += px[0] != uint8_t(want >> 16) || px[1] != uint8_t(want >> 8) || px[2] != uint8_t(want);
        }
    EXPECT_EQ(wrong, 0);

    // Load: unload, load_rom, rom_fingerprint; start: DIP words, reset, no
    // input, rewind history dropped; then frames.
    std::vector<std::string> calls;
    const std::string all = read_text(at("calls.txt"));
    for (size_t at_ = 0; at_ < all.size();) {
        const size_t end = all.find('\n', at_);
        const std::string c = all.substr(at_, end - at_);
        const std::string name = c.substr(0, c.find(' '));
        if (name != "check_rom" && name != "get_frame_xrgb8888")
            calls.push_back(name == "set_inputs" || name == "run_frame" ? c : name);
        at_ = end + 1;
    }
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 9),
              (std::vector<std::string>{"unload", "load_rom", "rom_fingerprint", "set_dip_switches", "reset",
                                        "set_inputs 0x0", "rewind_reset", "set_inputs 0x0", "run_frame 0"}));
    EXPECT_EQ(calls.back(), "unload");
}

TEST_F(TestHostProcess, HelpPrintsTheUsageAndTouchesNothing)
{
    process p;
    ASSERT_TRUE(p.start(FE_TEST_HOST, {"--rom", "x", "--help"}, env(), at("usage.txt")));
    ASSERT_EQ(p.wait(), 0);
    const std::string usage = read_text(at("usage.txt"));
    EXPECT_EQ(usage.rfind(std::string(FE_TEST_HOST) + "\n  --rom PATH        ROM archive (test_a.rom)\n", 0), 0u);
    EXPECT_TRUE(contains(usage, "  --version ID      start with this version: test_a test_b test_c\n"));
    EXPECT_FALSE(std::filesystem::exists(root + "/xdg"));
    EXPECT_FALSE(std::filesystem::exists(at("audio.raw")));  // SDL never started
}

TEST_F(TestHostProcess, SigtermEndsTheGameAndShutsDownInOrder)
{
    process p;
    ASSERT_TRUE(p.start(FE_TEST_HOST, {"--no-menu", "--rom", at("game_a.rom")}, env()));
    for (int i = 0; i < 500 && !contains(log(), "ROM loaded"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(p.pid, SIGTERM);
    ASSERT_EQ(p.wait(), 0);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "] exit: "));
    EXPECT_LT(text.find("Slot 0"), text.find("] exit: "));  // the autosave comes first
    EXPECT_TRUE(contains(read_text(at("calls.txt")), "\nunload\n"));
}

}  // namespace
