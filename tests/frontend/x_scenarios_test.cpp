// Whole scenarios in a real window under Xvfb, keys sent with xdotool to
// fe_test_host: a save into slot 3 loaded back, F9 on a slot whose file is
// gone, a key rebound on the Controls screen that still drives the game
// after a restart, the menu's text after a change of the picture's scaling,
// two gadgets at one anchor, the window read back with xwd, full screen and
// back with no window manager (its _NET_WM_STATE read with xprop), the menu
// cursor kept when the window changes under a resting pointer (moved with
// xdotool too), the pointer moved off the window before the game kept
// there, full screen and back without and under a window manager (openbox)
// keeping the pointer and the menu cursor, a click on the row under a
// resting pointer, the window's _NET_WM_STATE after its manager went away,
// and the X server ending under a running game. The host's
// event file shows the game's state around saves and loads and each new
// input word; its pass count tells when a key or a pointer move has been
// taken in.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/host/data_folder.h"
#include "test_adapter.h"
#include "tests/temp_folder.h"
#include "x_session.h"

namespace {

class XScenarios : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
            if (!std::filesystem::exists(tool))
                GTEST_SKIP() << tool << " is missing";
        test_adapter_configure();
        rom = at("game_a.rom");
        ASSERT_TRUE(test_adapter_write_rom(rom, "test_a"));
        char name[APP_NAME_CAPACITY];
        fe_app_name(test_adapter_set()->title, name);
        data = root + "/xdg/Quillbarrow/" + name;
        ASSERT_TRUE(display.start()) << "Xvfb did not start";
        // The pointer off the window, so that no hover moves a menu cursor.
        ASSERT_TRUE(process_ends_well("/usr/bin/xdotool",
                                      {"mousemove", std::to_string(XVFB_WIDTH - 1), std::to_string(XVFB_HEIGHT - 1)}))
            << "the pointer was not parked";
    }

    // The game started on the display and its window found; with the menu
    // when asked, else at once; options are further arguments.
    void start_game(bool menu = false, const std::vector<std::string>& options = {})
    {
        std::filesystem::remove(at("events.txt"));
        std::filesystem::remove(at("events.txt.passes"));
        const char* asan = getenv("ASAN_OPTIONS");
        // The X and GL client libraries keep some memory to the end; not ours.
        const std::vector<std::string> env = {"SDL_VIDEODRIVER=x11",
                                              "SDL_AUDIODRIVER=disk",
                                              "SDL_DISKAUDIOFILE=" + at("audio.raw"),
                                              "XDG_DATA_HOME=" + root + "/xdg",
                                              "DISPLAY=" + display.name,
                                              "FE_TEST_EVENTS=" + at("events.txt"),
                                              std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0",
                                              "LSAN_OPTIONS=exitcode=0"};
        std::vector<std::string> args = {"--rom", rom};
        if (!menu)
            args.insert(args.begin(), "--no-menu");
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(game.start(FE_TEST_HOST, args, env));
        // Looked for once the main loop runs: the window shown first gives
        // way to another when the renderer is made.
        ASSERT_TRUE(eventually([&] { return passes() >= 10; }, 60)) << "the main loop never ran";
        window = find_window("^Test Game", display.name, at("window.txt"));
        ASSERT_FALSE(window.empty()) << "xdotool found no window of the game's";
    }

    // Main-loop passes begun so far.
    long passes() const { return std::atol(read_text(at("events.txt.passes")).c_str()); }
    // Until the loop has gone through count more passes.
    bool let_pass(long count)
    {
        const long target = passes() + count;
        return eventually([&] { return passes() >= target; });
    }

    // A key event (xdotool's "key", "keydown" or "keyup") sent to the window.
    // Once xdotool is done the server has sent it; a pass begun after that
    // has taken it in and one more has acted on it (unless it ends the game).
    void x_key(const std::string& action, const std::string& name, bool ends_game = false)
    {
        ASSERT_TRUE(process_ends_well("/usr/bin/xdotool", {"windowfocus", "--sync", window, action, name}))
            << action << " " << name;
        if (!ends_game) {
            ASSERT_TRUE(let_pass(2)) << "the frontend stopped after " << name;
        }
    }
    void keys(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            x_key("key", name);
    }
    // The pointer moved to x, y on the screen and the move taken in.
    void pointer_to(int x, int y)
    {
        ASSERT_TRUE(
            process_ends_well("/usr/bin/xdotool", {"mousemove", "--sync", std::to_string(x), std::to_string(y)}))
            << x << "," << y;
        ASSERT_TRUE(let_pass(2)) << "the frontend stopped after the pointer's move";
    }
    bool process_ends_well(const std::string& tool, const std::vector<std::string>& args)
    {
        return x_tool_ends_well(tool, args, display.name);
    }

    // The event file's lines that start with prefix, each without it.
    std::vector<std::string> events(const std::string& prefix) const
    {
        std::vector<std::string> out;
        std::istringstream in(read_text(at("events.txt")));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    static uint32_t frame_of(const std::string& state)
    {
        return uint32_t(std::strtoul(state.substr(state.find("frame ") + 6).c_str(), nullptr, 10));
    }

    std::string settings() const { return read_text(data + "/settings.ini"); }

    // The window as it stands, read back with xwd.
    xwd_picture window_picture()
    {
        const std::string path = at("window.xwd");
        std::filesystem::remove(path);
        EXPECT_TRUE(process_ends_well("/usr/bin/xwd", {"-id", window, "-silent", "-out", path}));
        return read_xwd(path);
    }
    // The window's place and size on the screen, as xdotool reads them.
    struct geometry {
        int x = -1, y = -1, w = -1, h = -1;
        bool operator==(const geometry&) const = default;
    };
    geometry window_geometry()
    {
        std::istringstream in(
            run_x_tool("/usr/bin/xdotool", {"getwindowgeometry", "--shell", window}, display.name, at("geometry.txt")));
        geometry g;
        const std::pair<std::string, int*> fields[] = {{"X=", &g.x}, {"Y=", &g.y}, {"WIDTH=", &g.w}, {"HEIGHT=", &g.h}};
        for (std::string line; std::getline(in, line);)
            for (const auto& [name, field] : fields)
                if (line.rfind(name, 0) == 0)
                    *field = std::atoi(line.c_str() + name.size());
        return g;
    }
    // Whether the window comes to stand at g.
    bool window_becomes(const geometry& g)
    {
        geometry seen;
        const bool became = eventually([&] { return (seen = window_geometry()) == g; }, 60);
        EXPECT_TRUE(became) << "at " << seen.x << "," << seen.y << " " << seen.w << "x" << seen.h << ", not " << g.x
                            << "," << g.y << " " << g.w << "x" << g.h;
        return became;
    }
    // Whether the window's own _NET_WM_STATE, as xprop reads it, has full screen.
    bool says_fullscreen()
    {
        return run_x_tool("/usr/bin/xprop", {"-id", window, "_NET_WM_STATE"}, display.name, at("state.txt"))
                   .find("_NET_WM_STATE_FULLSCREEN")
               != std::string::npos;
    }
    // Whether the window comes to show the test game's 4:3 picture fitted
    // into its whole area of w x h: the first pixel of the top-left marker
    // and the last of the bottom-right one at the picture's corners.
    bool picture_becomes_fitted(int w, int h)
    {
        const int pw = std::min(int(h * 4.0 / 3.0 + 0.5), w), ph = pw == w ? int(w * 3.0 / 4.0 + 0.5) : h;
        const int left = (w - pw) / 2, top = (h - ph) / 2, right = left + pw - 1, bottom = top + ph - 1;
        std::string seen;
        const bool shown = eventually(
            [&] {
                const xwd_picture p = window_picture();
                if (p.width != w || p.height != h) {
                    seen = "a picture of " + std::to_string(p.width) + "x" + std::to_string(p.height);
                    return false;
                }
                int first_x = w, first_y = h, last_x = -1, last_y = -1;
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++) {
                        if (p.at(x, y) == TEST_MARKER_TOP_LEFT && first_x == w)
                            first_x = x, first_y = y;
                        if (p.at(x, y) == TEST_MARKER_BOTTOM_RIGHT)
                            last_x = x, last_y = y;
                    }
                seen = "markers from " + std::to_string(first_x) + "," + std::to_string(first_y) + " to "
                       + std::to_string(last_x) + "," + std::to_string(last_y);
                return std::abs(first_x - left) <= 1 && std::abs(first_y - top) <= 1 && std::abs(last_x - right) <= 1
                       && std::abs(last_y - bottom) <= 1;
            },
            60);
        EXPECT_TRUE(shown) << seen << ", not " << left << "," << top << " to " << right << "," << bottom;
        return shown;
    }

    // The pointer's place on the screen, as xdotool reads it; -1, -1 when it
    // cannot.
    std::pair<int, int> pointer_place()
    {
        std::istringstream in(
            run_x_tool("/usr/bin/xdotool", {"getmouselocation", "--shell"}, display.name, at("pointer.txt")));
        std::pair<int, int> place{-1, -1};
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("X=", 0) == 0)
                place.first = std::atoi(line.c_str() + 2);
            if (line.rfind("Y=", 0) == 0)
                place.second = std::atoi(line.c_str() + 2);
        }
        return place;
    }
    // The pointer moved to x, y in the window and the move taken in.
    void pointer_in_window(int x, int y)
    {
        ASSERT_TRUE(process_ends_well(
            "/usr/bin/xdotool", {"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)}))
            << x << "," << y;
        ASSERT_TRUE(let_pass(2)) << "the frontend stopped after the pointer's move";
    }
    // Whether the window comes to be w x h, wherever a manager puts it.
    bool window_becomes_sized(int w, int h)
    {
        geometry seen;
        const bool became = eventually(
            [&] {
                seen = window_geometry();
                return seen.w == w && seen.h == h;
            },
            30);
        EXPECT_TRUE(became) << seen.w << "x" << seen.h << ", not " << w << "x" << h;
        return became;
    }

    // The id that xprop shows for a window property ("window id # 0x..."), ""
    // without one.
    static std::string window_id_in(const std::string& shown)
    {
        const size_t at_id = shown.find("# ");
        if (at_id == std::string::npos)
            return "";
        std::string id = shown.substr(at_id + 2);
        id.resize(id.find_first_of(", \n") == std::string::npos ? id.size() : id.find_first_of(", \n"));
        return id;
    }
    // The running window manager's check window: the root's
    // _NET_SUPPORTING_WM_CHECK when that window names itself (one that has
    // ended leaves the root's property behind); "" when none runs.
    std::string manager_check()
    {
        const std::string named = window_id_in(
            run_x_tool("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, display.name, at("check.txt")));
        if (named.empty())
            return "";
        const std::string own = window_id_in(run_x_tool("/usr/bin/xprop", {"-id", named, "_NET_SUPPORTING_WM_CHECK"},
                                                        display.name, at("check.txt"),
                                                        at("check.err")));  // a window gone is an error
        return own == named ? named : "";
    }
    // Whether the game's window (or the one given) stands in a manager's
    // frame, not on the root.
    bool window_framed() { return framed(window); }
    bool framed(const std::string& id)
    {
        std::istringstream in(run_x_tool("/usr/bin/xwininfo", {"-tree", "-id", id}, display.name, at("tree.txt")));
        for (std::string line; std::getline(in, line);)
            if (line.find("Parent window id:") != std::string::npos)
                return line.find("(the root window)") == std::string::npos;
        return false;
    }
    // Openbox, a window manager with EWMH full screen, started on the display
    // with its files in the test's folder, and seen to frame a window. It
    // sets its check window before it has finished starting up (long on a
    // new system's first start, which builds the font caches); a map request
    // read meanwhile into openbox's own queue lies there until a later event
    // wakes it, and the program mapping the window waits for ever. So a
    // throwaway window is framed first, each look changing a property of the
    // root to give openbox that event: its frame shows openbox in its event
    // loop, which takes later map requests at once.
    void start_manager()
    {
        const std::string before = manager_check();
        const std::vector<std::string> env = {"DISPLAY=" + display.name, "HOME=" + root,
                                              "XDG_CONFIG_HOME=" + root + "/config",
                                              "XDG_CACHE_HOME=" + root + "/cache", "XDG_DATA_HOME=" + root + "/share"};
        ASSERT_TRUE(manager.start("/usr/bin/openbox", {}, env, at("openbox.out"), at("openbox.err")))
            << "openbox did not start";
        ASSERT_TRUE(eventually(
            [&] {
                const std::string now = manager_check();
                return !now.empty() && now != before;
            },
            60))
            << "openbox set no check window";
        process throwaway;
        ASSERT_TRUE(throwaway.start("/usr/bin/xlogo", {"-name", "throwaway"}, {"DISPLAY=" + display.name}));
        std::string id;  // unmapped until openbox maps it
        ASSERT_TRUE(eventually([&] {
            id = run_x_tool("/usr/bin/xdotool", {"search", "--classname", "^throwaway$"}, display.name,
                            at("throwaway.txt"));
            id.resize(std::min(id.size(), id.find('\n')));
            return !id.empty();
        })) << "xlogo made no window";
        ASSERT_TRUE(eventually(
            [&] {
                return process_ends_well("/usr/bin/xprop",
                                         {"-root", "-f", "FE_TEST_WAKE", "8s", "-set", "FE_TEST_WAKE", "1"})
                       && framed(id);
            },
            60))
            << "openbox framed no window";
    }  // the throwaway ends here
    // The manager ended gently (as a desktop's session ends it); whether it did.
    bool stop_manager()
    {
        kill(manager.pid, SIGTERM);
        manager.wait(30);
        return manager.pid == -1;
    }
    static bool have(std::initializer_list<const char*> tools)
    {
        for (const char* tool : tools)
            if (!std::filesystem::exists(tool))
                return false;
        return true;
    }

    // The UI scale of a window of that size, percent.
    static int ui_scale_of(const xwd_picture& p)
    {
        return std::max(45, std::min(p.width * 100 / 1280, p.height * 100 / 760));
    }

    xvfb_display display;
    process manager;  // declared after the display: it ends first
    process game;
    std::string rom, data, window;
};

// The pointer moved off the window before the game starts is still there
// for the next X client.
TEST_F(XScenarios, PointerParkedBeforeTheGameStaysThere)
{
    const std::string parked = "X=" + std::to_string(XVFB_WIDTH - 1) + "\nY=" + std::to_string(XVFB_HEIGHT - 1) + "\n";
    const std::string seen =
        run_x_tool("/usr/bin/xdotool", {"getmouselocation", "--shell"}, display.name, at("pointer.txt"));
    ASSERT_FALSE(seen.empty()) << "xdotool getmouselocation gave nothing";
    EXPECT_EQ(seen.substr(0, parked.size()), parked) << seen;
}

TEST_F(XScenarios, SaveToSlotThreePlayOnAndLoadItBack)
{
    start_game();
    // Pause menu, Save State, slot 1 down to 3: saved into an empty slot,
    // the game resumes.
    keys({"Escape", "Down", "Down", "Return", "Down", "Down", "Return"});
    ASSERT_TRUE(eventually([&] { return !events("save_state ").empty(); }));
    const std::string saved = events("save_state ")[0];
    bool slot_written = false;
    for (const auto& folder : std::filesystem::directory_iterator(data + "/states"))
        slot_written = slot_written || std::filesystem::exists(folder.path() / "slot03.fest");
    EXPECT_TRUE(slot_written);

    ASSERT_TRUE(let_pass(40));  // play on
    // The pause menu keeps its cursor on Save State: Load State, slot 3
    // (below the autosave), and Yes in the confirmation.
    keys({"Escape", "Down", "Return", "Down", "Down", "Down", "Return", "Left", "Return"});
    ASSERT_TRUE(eventually([&] { return !events("load_state ").empty(); }));
    const std::string load = events("load_state ")[0];
    const std::string before = load.substr(0, load.find(" -> ")), after = load.substr(load.find(" -> ") + 4);
    EXPECT_GT(frame_of(before), frame_of(saved)) << "the game played on: " << before;
    EXPECT_EQ(after, saved);

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(XScenarios, KeyReboundOnTheControlsScreenDrivesTheGameAfterARestart)
{
    start_game();
    // Controller Configuration, Input 0 (bit 0, key A by default) set to K,
    // Back (which writes the settings), then Exit and Yes.
    keys({"Escape", "Down", "Down", "Down", "Down", "Down", "Down", "Return", "Down", "Down", "Down", "Down", "Return",
          "k", "Escape"});
    EXPECT_TRUE(eventually([&] { return settings().find("\ntest_a_in0 = 14,-1,0\n") != std::string::npos; }))
        << settings();
    keys({"Down", "Down", "Down", "Down", "Down", "Return", "Left"});
    x_key("key", "Return", true);
    ASSERT_EQ(game.wait(), 0) << "Exit did not end the game";
    EXPECT_NE(settings().find("\ntest_a_in0 = 14,-1,0\n"), std::string::npos) << settings();

    start_game();
    x_key("keydown", "a");  // the old key does nothing now
    ASSERT_TRUE(let_pass(30));
    x_key("keyup", "a");
    EXPECT_TRUE(events("set_inputs ").empty());
    x_key("keydown", "k");
    EXPECT_TRUE(eventually([&] { return !events("set_inputs ").empty(); }));
    x_key("keyup", "k");
    EXPECT_TRUE(eventually([&] { return events("set_inputs ").size() >= 2; }));
    EXPECT_EQ(events("set_inputs "), (std::vector<std::string>{"0x1", "0x0"}));

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
    EXPECT_NE(settings().find("\ntest_a_in0 = 14,-1,0\n"), std::string::npos) << settings();
}

// In the main menu with no game the picture is never drawn; changing its
// scaling must not turn the menu's text into blocks on the window's GL
// renderer.
TEST_F(XScenarios, MenuTextAfterTheFilteringChangesWithoutAGame)
{
    if (!std::filesystem::exists("/usr/bin/xwd"))
        GTEST_SKIP() << "/usr/bin/xwd is missing";
    start_game(true);
    keys({"Down", "Down", "Down", "Down", "Down", "Return", "Down", "Down", "Down", "Down"});  // Display, Filtering
    ASSERT_TRUE(let_pass(40));  // the header has faded in
    const xwd_picture before = window_picture();
    ASSERT_GT(before.width, 0);
    const int header = 140 * ui_scale_of(before) / 100;
    const auto header_pixels = [&](const xwd_picture& p) {
        return std::vector<uint32_t>(p.pixels.begin(), p.pixels.begin() + size_t(header) * size_t(p.width));
    };
    const std::vector<uint32_t> shown = header_pixels(before);
    EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](uint32_t p) { return (p & 0xFF) > 200; }), 100)
        << "the header's text";
    x_key("key", "Right");
    ASSERT_TRUE(let_pass(10));
    const xwd_picture after = window_picture();
    ASSERT_EQ(after.width, before.width);
    EXPECT_TRUE(header_pixels(after) == shown);
    x_key("key", "Escape");  // Back writes the settings: the change was Filtering's
    EXPECT_TRUE(eventually([&] { return settings().find("\nfilter = 1\n") != std::string::npos; })) << settings();
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// The frame rate and the frame time both at the top left: two rows of text,
// one box below the other, not one over the other.
TEST_F(XScenarios, TwoGadgetsAtOneAnchorStandOneBelowTheOther)
{
    if (!std::filesystem::exists("/usr/bin/xwd"))
        GTEST_SKIP() << "/usr/bin/xwd is missing";
    std::filesystem::create_directories(data);
    write_text(data + "/settings.ini", "[gadgets]\nfps = 1,0,1,0,0\nframe_time = 1,0,1,0,0\n");
    start_game();
    ASSERT_TRUE(let_pass(30));
    const xwd_picture p = window_picture();
    ASSERT_GT(p.width, 0);
    // Rows of the left half with gadget text: white on the boxes, which
    // darken the picture below to a third.
    std::vector<int> text_rows;
    for (int y = 0; y < p.height / 3; y++)
        for (int x = 0; x < p.width / 2; x++)
            if ((p.at(x, y) & 0xFF) > 200 && (p.at(x, y) >> 8 & 0xFF) > 200 && (p.at(x, y) >> 16 & 0xFF) > 200) {
                text_rows.push_back(y);
                break;
            }
    ASSERT_FALSE(text_rows.empty());
    int bands = 1;
    for (size_t i = 1; i < text_rows.size(); i++)
        bands += text_rows[i] > text_rows[i - 1] + 1;
    EXPECT_EQ(bands, 2) << "rows " << text_rows.front() << " to " << text_rows.back();
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// F9 on slot 1 whose file was removed while its .bak stays: the slot is
// empty, nothing is loaded and the .bak is left as it was.
TEST_F(XScenarios, QuickLoadOfASlotWhoseFileIsGoneFindsItEmpty)
{
    start_game();
    x_key("key", "F5");
    x_key("key", "F5");
    ASSERT_TRUE(eventually([&] { return events("save_state ").size() == 2; }));
    std::string slot;
    for (const auto& folder : std::filesystem::directory_iterator(data + "/states"))
        slot = (folder.path() / "slot01.fest").string();
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(slot + ".bak"); })) << slot;
    const std::string backup = read_text(slot + ".bak");
    ASSERT_FALSE(backup.empty());
    std::filesystem::remove(slot);
    x_key("key", "F9");
    EXPECT_TRUE(eventually([&] {
        return read_text(data + "/frontend.log").find("] Slot 1 is empty\n") != std::string::npos;
    })) << read_text(data + "/frontend.log");
    ASSERT_TRUE(let_pass(10));
    EXPECT_TRUE(events("load_state ").empty());
    EXPECT_FALSE(std::filesystem::exists(slot));
    EXPECT_EQ(read_text(slot + ".bak"), backup);

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// Full screen with no window manager to carry it out, as on a cabinet
// started by xinit: the window covers the display itself and says it is
// full screen in its _NET_WM_STATE (for a manager that starts later), and as
// a window again it gets its own size (960 x 720 at the default 3x) and
// place, and says so no more.
TEST_F(XScenarios, FullScreenAtTheStartWithoutAWindowManagerCoversTheDisplayAndSaysSo)
{
    for (const char* tool : {"/usr/bin/xwd", "/usr/bin/xprop"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is missing";
    start_game(false, {"--fullscreen"});
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    EXPECT_TRUE(picture_becomes_fitted(XVFB_WIDTH, XVFB_HEIGHT));
    EXPECT_TRUE(eventually([&] { return says_fullscreen(); }));
    x_key("key", "F11");
    // Started full screen, it had no place of its own: centred, as a window started so.
    ASSERT_TRUE(window_becomes({(XVFB_WIDTH - 960) / 2, (XVFB_HEIGHT - 720) / 2, 960, 720}));
    EXPECT_TRUE(picture_becomes_fitted(960, 720));
    EXPECT_TRUE(eventually([&] { return !says_fullscreen(); }));
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    EXPECT_TRUE(picture_becomes_fitted(XVFB_WIDTH, XVFB_HEIGHT));
    EXPECT_TRUE(eventually([&] { return says_fullscreen(); }));

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(XScenarios, F11WithoutAWindowManagerCoversTheDisplayAndGivesTheWindowItsPlaceBack)
{
    start_game();
    ASSERT_TRUE(process_ends_well("/usr/bin/xdotool", {"windowmove", "--sync", window, "100", "50"}));
    ASSERT_TRUE(window_becomes({100, 50, 960, 720}));
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    EXPECT_TRUE(picture_becomes_fitted(XVFB_WIDTH, XVFB_HEIGHT));
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes({100, 50, 960, 720}));
    EXPECT_TRUE(picture_becomes_fitted(960, 720));

    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// The window made full screen from the Display screen under a pointer that
// rests beside it: Scaling, the row that comes under the pointer, is not
// selected, so the next Left is Mode's again. A pointer moved over a row
// then selects it.
TEST_F(XScenarios, WindowChangingUnderARestingPointerKeepsTheMenuCursor)
{
    start_game(true);
    keys({"Down", "Down", "Down", "Down", "Down", "Return"});  // Display, on Mode
    // The default 3x window, centred.
    const geometry windowed = {(XVFB_WIDTH - 960) / 2, (XVFB_HEIGHT - 720) / 2, 960, 720};
    ASSERT_TRUE(window_becomes(windowed));
    // Over the window's footer, then left of the window, where the third
    // row stands on the whole display (rows 60 pixels apart from 182 down).
    pointer_to(windowed.x + 900, windowed.y + 700);
    pointer_to(100, 330);
    x_key("key", "Left");
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    ASSERT_TRUE(let_pass(10));
    x_key("key", "Left");
    ASSERT_TRUE(window_becomes(windowed)) << "Left changed another row than Mode";

    // In the window, Scaling stands from 181 to 212 down (rows 36 apart).
    pointer_to(windowed.x + 100, windowed.y + 190);
    pointer_to(windowed.x + 101, windowed.y + 195);
    x_key("key", "Right");
    x_key("key", "Escape");  // Back writes the settings
    EXPECT_TRUE(eventually([&] { return settings().find("\nscale_mode = 1\n") != std::string::npos; })) << settings();
    EXPECT_NE(settings().find("\nfullscreen = 0\n"), std::string::npos) << settings();
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// F11 and F11 again, with no window manager and under one, with the pointer
// over the window and beside it: the pointer stays where it rests (SDL put
// it back at its last place in the window, which had moved: into the window
// from beside it, or to its place in the full-screen window taken again in
// the window).
TEST_F(XScenarios, FullScreenAndBackLeaveThePointerWhereItRests)
{
    if (!have({"/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/xwininfo", "/usr/bin/xlogo"}))
        GTEST_SKIP() << "openbox, xprop, xwininfo or xlogo is missing";
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a window manager" : "without a window manager");
        if (managed) {
            ASSERT_NO_FATAL_FAILURE(start_manager());
        }
        start_game();
        ASSERT_TRUE(window_becomes_sized(960, 720));
        const geometry windowed = window_geometry();
        for (const auto& place : {std::pair{windowed.x + 400, windowed.y + 300}, std::pair{100, 300}}) {
            SCOPED_TRACE(std::to_string(place.first) + "," + std::to_string(place.second));
            pointer_to(place.first, place.second);
            ASSERT_EQ(pointer_place(), place);
            x_key("key", "F11");
            ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
            ASSERT_TRUE(let_pass(5));
            EXPECT_EQ(pointer_place(), place) << "full screen";
            x_key("key", "F11");
            ASSERT_TRUE(window_becomes_sized(960, 720));
            ASSERT_TRUE(let_pass(5));
            EXPECT_EQ(pointer_place(), place) << "a window again";
        }
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait(), 0);
    }
}

// Under a window manager, the pointer resting on VSync's row and the cursor
// moved by keys two rows up, to Aspect Ratio: after full screen and back the
// cursor is still there, and Right changes Aspect Ratio, not VSync.
TEST_F(XScenarios, FullScreenAndBackUnderAManagerKeepTheCursorWhereKeysPutIt)
{
    if (!have({"/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/xwininfo", "/usr/bin/xlogo"}))
        GTEST_SKIP() << "openbox, xprop, xwininfo or xlogo is missing";
    ASSERT_NO_FATAL_FAILURE(start_manager());
    start_game(true);
    keys({"Down", "Down", "Down", "Down", "Down", "Return"});  // Display, on Mode
    ASSERT_TRUE(window_becomes_sized(960, 720));
    // In the 960 x 720 window rows stand 36 pixels apart from 109 down:
    // VSync, the sixth, from 289 to 320.
    pointer_in_window(100, 300);
    pointer_in_window(101, 302);
    keys({"Up", "Up"});
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    ASSERT_TRUE(let_pass(10));
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes_sized(960, 720));
    ASSERT_TRUE(let_pass(10));
    x_key("key", "Right");
    x_key("key", "Escape");  // Back writes the settings
    EXPECT_TRUE(eventually([&] { return settings().find("\naspect_mode = 1\n") != std::string::npos; })) << settings();
    EXPECT_NE(settings().find("\nvsync = 1\n"), std::string::npos) << settings();
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// With no window manager, the pointer resting beside the window comes to
// stand on Scaling's row of the full-screen window (rows 60 pixels apart
// from 182 down): a click there, with no move before it, changes Scaling.
TEST_F(XScenarios, ClickAfterFullScreenActsOnTheRowUnderTheRestingPointer)
{
    start_game(true);
    keys({"Down", "Down", "Down", "Down", "Down", "Return"});  // Display, on Mode
    ASSERT_TRUE(window_becomes({(XVFB_WIDTH - 960) / 2, (XVFB_HEIGHT - 720) / 2, 960, 720}));
    pointer_to(100, 320);
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    ASSERT_TRUE(let_pass(10));
    ASSERT_TRUE(process_ends_well("/usr/bin/xdotool", {"click", "1"}));
    ASSERT_TRUE(let_pass(2));
    x_key("key", "Escape");  // Back writes the settings
    EXPECT_TRUE(eventually([&] { return settings().find("\nscale_mode = 1\n") != std::string::npos; })) << settings();
    EXPECT_NE(settings().find("\nfullscreen = 1\n"), std::string::npos) << settings();
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// The manager that made the window full screen ends; F11 then makes it a
// window that no longer says it is full screen, so that a manager started
// next keeps it a window, and the next F11 makes it full screen.
TEST_F(XScenarios, ManagerGoneWhileFullScreenThenF11LeavesAWindowThatSaysSo)
{
    if (!have({"/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/xwininfo", "/usr/bin/xlogo"}))
        GTEST_SKIP() << "openbox, xprop, xwininfo or xlogo is missing";
    ASSERT_NO_FATAL_FAILURE(start_manager());
    start_game();
    ASSERT_TRUE(eventually([&] { return window_framed(); }));
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    ASSERT_TRUE(eventually([&] { return says_fullscreen(); }));
    ASSERT_TRUE(stop_manager());
    ASSERT_TRUE(eventually([&] { return !window_framed(); }));
    x_key("key", "F11");
    ASSERT_TRUE(window_becomes_sized(960, 720));
    EXPECT_TRUE(eventually([&] { return !says_fullscreen(); }));

    ASSERT_NO_FATAL_FAILURE(start_manager());
    ASSERT_TRUE(eventually([&] { return window_framed(); }));
    ASSERT_TRUE(let_pass(30));
    EXPECT_FALSE(says_fullscreen());
    EXPECT_TRUE(window_becomes_sized(960, 720));
    x_key("key", "F11");
    EXPECT_TRUE(window_becomes({0, 0, XVFB_WIDTH, XVFB_HEIGHT}));
    EXPECT_TRUE(eventually([&] { return says_fullscreen(); }));
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(), 0);
}

// The X server ending under a running game (a crashed desktop, a dropped
// forwarded display) ends the program keeping what a quit keeps: the
// autosave and the settings written, one line saying why, exit status 1.
TEST_F(XScenarios, LostDisplayKeepsTheSession)
{
    std::filesystem::create_directories(data);
    write_text(data + "/settings.ini", "[ui]\nautosave_exit = 1\n");
    start_game();
    // Written as the game started; the end has to write it again.
    std::filesystem::remove(data + "/settings.ini");
    kill(display.server.pid, SIGTERM);
    display.server.wait();
    EXPECT_EQ(game.wait(60), 1);

    EXPECT_EQ(events("save_state ").size(), 1u);
    bool autosaved = false;
    for (const auto& folder : std::filesystem::directory_iterator(data + "/states"))
        autosaved = autosaved || std::filesystem::exists(folder.path() / "autosave.fest");
    EXPECT_TRUE(autosaved);
    EXPECT_NE(settings().find("\nautosave_exit = 1\n"), std::string::npos) << settings();
    const std::string log = read_text(data + "/frontend.log");
    const std::string said = "] display connection lost\n";
    const size_t at_line = log.find(said);
    EXPECT_NE(at_line, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at_line + 1), std::string::npos) << "said once: " << log;
}

}  // namespace
