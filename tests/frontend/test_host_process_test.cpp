// fe_test_host run as its own process: the command line as users give it,
// signals, and a real X display under Xvfb.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "frontend/host/data_folder.h"
#include "png_decode.h"
#include "test_adapter.h"
#include "tests/temp_folder.h"
#include "tests/text_contains.h"
#include "x_session.h"

namespace {

class TestHostProcess : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        test_adapter_configure();
        ASSERT_TRUE(test_adapter_write_rom(at("game_a.rom"), "test_a"));
        char name[APP_NAME_CAPACITY];
        fe_app_name(test_adapter_set()->title, name);
        data = root + "/xdg/Quillbarrow/" + name;
    }
    std::vector<std::string> env(const char* video = "dummy") const
    {
        return {"SDL_VIDEODRIVER=" + std::string(video), "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + at("audio.raw"),
                "XDG_DATA_HOME=" + root + "/xdg", "FE_TEST_CALLS=" + at("calls.txt")};
    }
    // The frontend on an X display; the X and GL libraries keep allocations
    // to the end of the process, which the leak checker would report.
    std::vector<std::string> x11_env(const std::string& display) const
    {
        std::vector<std::string> e = env("x11");
        e.push_back("DISPLAY=" + display);
        const char* asan = getenv("ASAN_OPTIONS");
        e.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
        return e;
    }
    std::string log() const { return read_text(data + "/frontend.log"); }
    std::string data;
};

// A window's picture as xwd writes it (32 bits a pixel, TrueColor).
struct xwd_picture {
    uint32_t width = 0, height = 0;
    uint32_t rgb(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &data[offset + y * bytes_per_line + x * 4];
        const uint32_t v = little_endian ? p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24
                                         : p[3] | p[2] << 8 | p[1] << 16 | uint32_t(p[0]) << 24;
        return v & 0xFFFFFF;
    }
    bool read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(f), {});
        if (data.size() < 100)
            return false;
        const auto field = [this](int i) {
            const uint8_t* p = &data[size_t(i) * 4];
            return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        };
        little_endian = field(7) == 0;
        bytes_per_line = field(12);
        offset = size_t(field(0)) + size_t(field(19)) * 12;
        width = field(4);
        height = field(5);
        return field(11) == 32 && offset + size_t(bytes_per_line) * height <= data.size();
    }
    std::vector<uint8_t> data;
    size_t offset = 0;
    uint32_t bytes_per_line = 0;
    bool little_endian = true;
};

bool near_rgb(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(TestHostProcess, AcceptanceRunLeavesSettingsLogAndTheLastFrame)
{
    process p;
    const std::string rom = at("game_a.rom"), shot = at("out.png");
    ASSERT_TRUE(p.start(FE_TEST_HOST, {"--no-menu", "--rom", rom, "--frames", "120", "--screenshot", shot}, env()));
    ASSERT_EQ(p.wait(), 0);

    const std::string settings = read_text(data + "/settings.ini");
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.substr(0, settings.find('\n')),
              "# Settings written by the frontend. Safe to edit while the game is closed.");
    const std::string text = log();
    EXPECT_TRUE(contains(text, "] Test Game: Frontend starting; data folder " + data + "/\n"));
    EXPECT_TRUE(contains(text, "] version: Test Edition A (test_a)\n"));
    EXPECT_TRUE(contains(text, "] renderer: "));
    EXPECT_TRUE(contains(text, "] audio: 48000 Hz, 2 ch, buffer 1024 samples, target latency 64 ms\n"));
    char loaded[64];
    snprintf(loaded, sizeof loaded, " (fingerprint %08X)\n", test_adapter_fingerprint("test_a"));
    EXPECT_TRUE(contains(text, "] ROM loaded: " + rom + loaded));
    // Drops depend on how the machine schedules the audio thread; underruns
    // are not counted up to frame 120.
    EXPECT_TRUE(contains(text, "] exit: 120 frames, 0 audio underruns, "));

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

    // Load: unload, load_rom, rom_fingerprint (the NVRAM file's name and the
    // log line); start: DIP words, reset, no input, rewind history dropped;
    // the slot index (the slot folder's name); then frames. Repeated
    // rom_fingerprint calls count once.
    std::vector<std::string> calls;
    const std::string all = read_text(at("calls.txt"));
    for (size_t at_ = 0; at_ < all.size();) {
        const size_t end = all.find('\n', at_);
        const std::string c = all.substr(at_, end - at_);
        const std::string name = c.substr(0, c.find(' '));
        const bool repeated = name == "rom_fingerprint" && !calls.empty() && calls.back() == name;
        if (name != "check_rom" && name != "get_frame_xrgb8888" && !repeated)
            calls.push_back(name == "set_inputs" || name == "run_frame" ? c : name);
        at_ = end + 1;
    }
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 10),
              (std::vector<std::string>{"unload", "load_rom", "rom_fingerprint", "set_dip_switches", "reset",
                                        "set_inputs 0x0", "rewind_reset", "rom_fingerprint", "set_inputs 0x0",
                                        "run_frame 0"}));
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

// Scripted runs end with exit status 1 and say why on the standard error
// stream, whatever else the log wrote there before.
TEST_F(TestHostProcess, ScriptedRunsThatCannotWorkSayWhyAndFail)
{
    std::vector<std::string> no_display = env("");
    for (const std::string& name :
         {std::string("DISPLAY="), std::string("WAYLAND_DISPLAY="), "XDG_RUNTIME_DIR=" + root})
        no_display.push_back(name);
    // Named in SDL_VIDEODRIVER, a driver without windows is taken (dummy: the
    // offscreen one would bring in GL, whose libraries the sanitizers fault).
    std::vector<std::string> windowless_asked = no_display;
    windowless_asked[0] = "SDL_VIDEODRIVER=dummy";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exit_code;
        std::string reason;
    } cases[] = {
        {{"--no-menu", "--frames", "30"}, env(), 1, "] --frames 30: no game can start: No ROM set for Test Edition A."},
        {{"--no-menu", "--frames", "30", at("game_a.rom"), "--screenshot", at("none/x.png")},
         env(),
         1,
         "] --screenshot " + at("none/x.png") + " not written: No such file or directory\n"},
        // SDL falls back to a driver without windows: nothing would show.
        {{"--no-menu", at("game_a.rom")},
         no_display,
         1,
         "no display to open a window on: DISPLAY is not set; set DISPLAY to a running X server (such as :0) "
         "to show the window, or SDL_VIDEODRIVER=offscreen to run without one\n"},
        {{"--no-menu", "--frames", "30", at("game_a.rom")}, windowless_asked, 0, "] exit: 30 frames, "},
    };
    for (const auto& c : cases) {
        process p;
        ASSERT_TRUE(p.start(FE_TEST_HOST, c.args, c.env, "", at("stderr.txt")));
        EXPECT_EQ(p.wait(), c.exit_code) << c.reason;
        EXPECT_TRUE(contains(read_text(at("stderr.txt")), c.reason)) << read_text(at("stderr.txt"));
    }
}

TEST_F(TestHostProcess, SigtermEndsTheGameAndShutsDownInOrder)
{
    process p;
    ASSERT_TRUE(p.start(FE_TEST_HOST, {"--no-menu", "--rom", at("game_a.rom")}, env()));
    // A start-up slowed by a loaded machine is waited for: ended before the
    // game runs, the program has nothing to autosave.
    ASSERT_TRUE(eventually([&] { return contains(log(), "ROM loaded"); }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(p.pid, SIGTERM);
    ASSERT_EQ(p.wait(), 0);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "] exit: "));
    EXPECT_LT(text.find("] autosaved to " + data + "/states/test_a-"),
              text.find("] exit: "));  // the autosave comes first
    EXPECT_TRUE(contains(read_text(at("calls.txt")), "\nunload\n"));
}

TEST_F(TestHostProcess, StoppedGameShowsItsBoxInARealWindowAndAClickDismissesIt)
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xwd"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is missing";
    xvfb_display display;
    ASSERT_TRUE(display.start());
    std::vector<std::string> environment = x11_env(display.name);
    environment.push_back("FE_TEST_FAIL_AT=30");
    // The X and GL client libraries keep some memory to the end; not ours.
    environment.push_back("LSAN_OPTIONS=exitcode=0");
    process game;
    ASSERT_TRUE(
        game.start(FE_TEST_HOST, {"--no-menu", "--rom", at("game_a.rom"), "--window", "1280x760"}, environment));
    // Start-up and 30 frames take seconds on a loaded machine, more under the sanitizers.
    ASSERT_TRUE(eventually([&] { return contains(log(), "The game stopped: test failure at frame 30"); }, 60));

    const std::vector<std::string> tool_env = {"DISPLAY=" + display.name};
    const std::string window = find_window("^Test Game", display.name, at("window.txt"));
    ASSERT_FALSE(window.empty());

    // The box's bar: at scale s its panel is 900 x 380 units, centred.
    const auto bar_colour = [&](uint32_t* colour) {
        process shot;
        if (!shot.start("/usr/bin/xwd", {"-id", window, "-silent", "-out", at("window.xwd")}, tool_env)
            || shot.wait() != 0)
            return false;
        xwd_picture picture;
        if (!picture.read(at("window.xwd")))
            return false;
        const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
        const int32_t s = std::max(45, std::min(w * 100 / 1280, h * 100 / 760));
        const int32_t x0 = (w - 900 * s / 100) / 2, y0 = (h - 380 * s / 100) / 2;
        *colour = picture.rgb(uint32_t(x0 + 20), uint32_t(y0 + 1));
        return true;
    };
    const uint32_t bar = 0xEC7858;
    uint32_t colour = 0;
    const bool shown = eventually([&] { return bar_colour(&colour) && near_rgb(colour, bar, 8); }, 30);
    EXPECT_TRUE(shown) << std::hex << colour;

    process click;
    ASSERT_TRUE(click.start("/usr/bin/xdotool", {"mousemove", "--window", window, "40", "40", "click", "1"}, tool_env));
    ASSERT_EQ(click.wait(), 0);
    const bool dismissed = eventually([&] { return bar_colour(&colour) && !near_rgb(colour, bar, 40); }, 30);
    EXPECT_TRUE(dismissed) << std::hex << colour;

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// The window's close, as its manager's close button sends it, while the
// autosave cannot be written (a file stands where the game's states folder
// goes) ends nothing: the game waits under the question. A signal then, with
// no one to ask, ends the run, failing: the close's save and the signal's
// both failed.
TEST_F(TestHostProcess, WindowCloseWhoseAutosaveFailsKeepsTheGameThatASignalThenEndsFailing)
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is missing";
    char folder[32];
    std::snprintf(folder, sizeof folder, "/states/test_a-%08X", test_adapter_fingerprint("test_a"));
    std::filesystem::create_directories(data + "/states");
    write_text(data + folder, "in the way");
    const std::string no_room = "] Save failed: " + data + folder + "/autosave.fest: Not a directory\n";
    xvfb_display display;
    ASSERT_TRUE(display.start());
    process game;
    ASSERT_TRUE(game.start(FE_TEST_HOST, {"--no-menu", "--rom", at("game_a.rom")}, x11_env(display.name)));
    ASSERT_TRUE(eventually([&] { return contains(log(), "ROM loaded"); }, 60));
    const std::string window = find_window("^Test Game", display.name, at("window.txt"));
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(close_window(window, display.name));
    ASSERT_TRUE(eventually([&] { return contains(log(), no_room); }, 60)) << log();
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 1);
    const std::string text = log();
    const size_t first = text.find(no_room);
    EXPECT_NE(text.find(no_room, first + 1), std::string::npos) << text;
    EXPECT_TRUE(contains(text, "] the autosave on exit failed: exit status 1\n")) << text;
    EXPECT_TRUE(contains(text, "] exit: ")) << text;
}

// The centre of a window picture's pixels of one colour; x < 0 when none.
std::pair<double, double> centre_of(const xwd_picture& picture, uint32_t colour)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (uint32_t y = 0; y < picture.height; y++)
        for (uint32_t x = 0; x < picture.width; x++)
            if (picture.rgb(x, y) == colour) {
                sx += x;
                sy += y;
                n++;
            }
    return n ? std::make_pair(sx / n, sy / n) : std::make_pair(-1.0, -1.0);
}

TEST_F(TestHostProcess, RealWindowShowsTheTurnedPictureAndReactsToKeys)
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xwd"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is missing";
    xvfb_display display;
    ASSERT_TRUE(display.start());
    process game;
    ASSERT_TRUE(
        game.start(FE_TEST_HOST, {"--no-menu", "--rom", at("game_a.rom"), "--rotate", "1"}, x11_env(display.name)));
    // Looked for once the game is loaded: the window shown first gives way
    // to another when the renderer is made.
    ASSERT_TRUE(eventually([&] { return contains(log(), "ROM loaded"); }, 60));
    const std::string window = find_window("^Test Game", display.name, at("window.txt"));
    ASSERT_FALSE(window.empty());
    // Each X tool's run is checked where it runs: a picture that failed to
    // be read would count as one that moved.
    auto dump = [&] {
        xwd_picture picture;
        EXPECT_TRUE(x_tool_ends_well("/usr/bin/xwd", {"-id", window, "-silent", "-out", at("window.xwd")}, display.name)
                    && picture.read(at("window.xwd")))
            << "xwd read no picture of the window";
        return picture;
    };
    auto key = [&](const std::string& name) {
        EXPECT_TRUE(x_tool_ends_well("/usr/bin/xdotool", {"windowfocus", "--sync", window, "key", name}, display.name))
            << "xdotool did not send " << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    // Whether the picture changes within tries tenths of a second.
    auto moves = [&](int tries) {
        const std::vector<uint8_t> before = dump().data;
        for (int i = 0; i < tries; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (dump().data != before)
                return true;
        }
        return false;
    };

    // Whether the picture stops changing within tries tenths of a second: a
    // key just sent may be acted on a little later on a loaded machine.
    auto comes_to_rest = [&](int tries) {
        std::vector<uint8_t> before = dump().data;
        for (int i = 0; i < tries; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<uint8_t> now = dump().data;
            if (now == before)
                return true;
            before = std::move(now);
        }
        return false;
    };

    // A quarter turn clockwise: the top-left marker (red) at the top right,
    // the top-right one (green) at the bottom right, and so on. The first
    // frames can take seconds to show on a loaded machine.
    xwd_picture shown = dump();
    for (int i = 0; i < 300 && centre_of(shown, TEST_MARKER_TOP_LEFT).first < 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = dump();
    }
    const auto red = centre_of(shown, TEST_MARKER_TOP_LEFT), green = centre_of(shown, TEST_MARKER_TOP_RIGHT);
    const auto blue = centre_of(shown, TEST_MARKER_BOTTOM_LEFT), white = centre_of(shown, TEST_MARKER_BOTTOM_RIGHT);
    ASSERT_GE(red.first, 0);
    ASSERT_GE(green.first, 0);
    ASSERT_GE(blue.first, 0);
    ASSERT_GE(white.first, 0);
    EXPECT_GT(red.first, blue.first);
    EXPECT_LT(red.second, green.second);
    EXPECT_GT(green.first, white.first);
    EXPECT_LT(blue.second, white.second);

    EXPECT_TRUE(moves(100));
    key("p");  // pause: the picture comes to rest and stays so
    ASSERT_TRUE(comes_to_rest(30));
    EXPECT_FALSE(moves(3));
    key("p");
    EXPECT_TRUE(moves(100));

    key("F12");  // a screenshot, turned as shown
    std::string shot;
    eventually(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(data + "/screenshots"))
                if (entry.path().extension() == ".png")  // not the file being written
                    shot = entry.path().string();
            return !shot.empty();
        },
        30);
    ASSERT_FALSE(shot.empty());
    const decoded_png png = decode_png(shot);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 240u);
    ASSERT_EQ(png.height, 320u);
    auto png_at = [&](int x, int y) {
        const uint8_t* p = &png.rgb[(size_t(y) * 240 + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(png_at(239, 0), TEST_MARKER_TOP_LEFT);
    EXPECT_EQ(png_at(239, 319), TEST_MARKER_TOP_RIGHT);
    EXPECT_EQ(png_at(0, 0), TEST_MARKER_BOTTOM_LEFT);
    EXPECT_EQ(png_at(0, 319), TEST_MARKER_BOTTOM_RIGHT);

    key("F11");  // full screen, saved at once
    EXPECT_TRUE(eventually([&] { return contains(read_text(data + "/settings.ini"), "fullscreen = 1"); }, 30));

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
    EXPECT_TRUE(contains(log(), "] exit: "));
}

}  // namespace
