// The settings screens (display, audio, controls, player controllers,
// hotkeys, gameplay, extras) driven headless: items read back through the
// widgets' watch hook, keys pushed into SDL's queue, a fake clock.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/host/audio_output.h"
#include "frontend/files/input_movie.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/app/main_loop.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/screens/settings_screens.h"
#include "frontend/host/video_output.h"
#include "frontend/screens/game_screens.h"
#include "frontend/ui/font_atlas.h"
#include "menu_fixture.h"
#include "frontend/host/window_mode.h"

namespace {

struct shown_item {
    std::string label;
    std::string value;  // "<none>" when the item has no value
    bool enabled;
};

std::vector<shown_item> shown;

void watch_item(const char* label, const char* value, int32_t enabled)
{
    shown.push_back({label ? label : "", value ? value : "<none>", enabled != 0});
}

// Playback devices the audio screen lists.
std::vector<const char*> devices;
int device_count() { return int(devices.size()); }
const char* device_name(int index)
{
    return index >= 0 && index < int(devices.size()) ? devices[size_t(index)] : nullptr;
}

constexpr int KEY_ENTER = SDL_SCANCODE_RETURN;
constexpr int KEY_LEFT = SDL_SCANCODE_LEFT;
constexpr int KEY_RIGHT = SDL_SCANCODE_RIGHT;
constexpr int KEY_TAB = SDL_SCANCODE_TAB;
constexpr int KEY_DELETE = SDL_SCANCODE_DELETE;
constexpr int KEY_ESCAPE = SDL_SCANCODE_ESCAPE;

// One step of a screen's table: a field set first, a key on an item, the
// field and the value shown afterwards.
struct step_case {
    const char* item;
    std::function<void(fe_settings&)> before;
    int key;
    int32_t fe_settings::*field;
    int32_t expected;
    const char* shown_after;  // null: not checked
};

class SettingsScreens : public menu_test {
protected:
    void SetUp() override
    {
        menu_test::SetUp();
        fe.working_adapter.rotation = 3;  // the game's own: turned three quarters
        use_data_folder();
        settings_reset_defaults();
        settings_reset_bindings();
        for (int32_t& f : fe.feature_enabled)
            f = 1;
        shown.clear();
        devices.clear();
        fe_seams.audio_device_count = device_count;
        fe_seams.audio_device_name = device_name;
        menu_item_watch = watch_item;
    }
    void TearDown() override
    {
        menu_item_watch = nullptr;
        movie_stop();
        rewind_ring_free();
        audio_close();
        menu_test::TearDown();
    }

    void open_screen(int32_t screen)
    {
        fe.menu_active = 1;
        fe.menu.depth = 0;
        menu_push(screen);
        frame();
    }
    // One pass; shown holds the items of the frame.
    void frame()
    {
        shown.clear();
        pass();
    }
    int index_of(const std::string& label) const
    {
        for (size_t i = 0; i < shown.size(); i++)
            if (shown[i].label == label)
                return int(i);
        return -1;
    }
    const shown_item& item(const std::string& label) const
    {
        static const shown_item missing{"<missing>", "<missing>", false};
        const int i = index_of(label);
        return i < 0 ? missing : shown[size_t(i)];
    }
    // Selects the item on the top screen, presses the key and runs a pass.
    void press(const std::string& label, int scancode)
    {
        const int i = index_of(label);
        ASSERT_GE(i, 0) << label;
        fe.menu.cursor[menu_top()] = i;
        frame();  // scrolled into view
        push_key(scancode);
        frame();
    }
    std::string value_of(const std::string& label) const { return item(label).value; }
    void run_steps(int32_t screen, const std::vector<step_case>& cases)
    {
        for (const step_case& c : cases) {
            SCOPED_TRACE(std::string(c.item) + " key " + std::to_string(c.key));
            settings_reset_defaults();
            c.before(fe.settings);
            open_screen(screen);
            press(c.item, c.key);
            EXPECT_EQ(fe.settings.*c.field, c.expected);
            if (c.shown_after) {
                frame();
                EXPECT_EQ(value_of(c.item), c.shown_after);
            }
        }
    }
};

TEST_F(SettingsScreens, DisplayStepsClampsAndWraps)
{
    using s = fe_settings;
    const auto none = [](s&) {};
    // clang-format off
    run_steps(screen_display, {
        {"Window Size", [](s& v) { v.window_scale = 8; }, KEY_ENTER, &s::window_scale, 8, "8x"},
        {"Window Size", [](s& v) { v.window_scale = 8; }, KEY_RIGHT, &s::window_scale, 8, nullptr},
        {"Window Size", [](s& v) { v.window_scale = 1; }, KEY_LEFT, &s::window_scale, 1, "1x"},
        {"Window Size", none, KEY_ENTER, &s::window_scale, 4, "4x"},
        {"Rotation", none, KEY_ENTER, &s::rotation, 0, "0"},
        {"Rotation", [](s& v) { v.rotation = 0; }, KEY_LEFT, &s::rotation, 3, "270 (original)"},
        {"Rotation", [](s& v) { v.rotation = 1; }, KEY_RIGHT, &s::rotation, 2, "180"},
        {"Scanlines", [](s& v) { v.scanlines = 95; }, KEY_ENTER, &s::scanlines, 100, "100%"},
        {"Scanlines", [](s& v) { v.scanlines = 100; }, KEY_RIGHT, &s::scanlines, 100, nullptr},
        {"Scanlines", [](s& v) { v.scanlines = 5; }, KEY_LEFT, &s::scanlines, 0, "0%"},
        {"Phosphor Mask", [](s& v) { v.mask = 3; }, KEY_RIGHT, &s::mask, 0, "Off"},
        {"Phosphor Mask", [](s& v) { v.mask = 0; }, KEY_LEFT, &s::mask, 3, "Slot mask"},
        {"Mask Strength", [](s& v) { v.mask = 1; v.mask_strength = 95; }, KEY_ENTER, &s::mask_strength, 100, "100%"},
        {"Brightness", [](s& v) { v.brightness = 150; }, KEY_RIGHT, &s::brightness, 150, "150%"},
        {"Brightness", [](s& v) { v.brightness = 50; }, KEY_LEFT, &s::brightness, 50, nullptr},
        {"Gamma", [](s& v) { v.gamma = 100; }, KEY_ENTER, &s::gamma, 105, "1.05"},
        {"Gamma", [](s& v) { v.gamma = 200; }, KEY_RIGHT, &s::gamma, 200, "2.00"},
        {"Gamma", [](s& v) { v.gamma = 50; }, KEY_LEFT, &s::gamma, 50, "0.50"},
        {"Background", [](s& v) { v.border = 0; }, KEY_LEFT, &s::border, 2, "Ambient glow"},
        {"Background", [](s& v) { v.border = 2; }, KEY_RIGHT, &s::border, 0, "Black"},
        {"Menu Accent", [](s& v) { v.accent = 6; }, KEY_RIGHT, &s::accent, 0, "Azure"},
        {"Menu Accent", [](s& v) { v.accent = 0; }, KEY_LEFT, &s::accent, 6, "Per profile"},
        {"Scaling", none, KEY_LEFT, &s::scale_mode, 1, "Integer"},
        {"Aspect Ratio", none, KEY_RIGHT, &s::aspect_mode, 1, "Square pixels"},
        {"Frame Pacing", none, KEY_ENTER, &s::pacing, 1, "Display sync"},
        {"Frame Pacing", [](s& v) { v.pacing = 1; }, KEY_LEFT, &s::pacing, 0, "Exact game rate"},
        {"Frame Pacing", [](s& v) { v.pacing = 7; }, KEY_ENTER, &s::pacing, 1, "Display sync"},
        {"Frame Pacing", [](s& v) { v.pacing = -3; }, KEY_RIGHT, &s::pacing, 1, nullptr},
    });
    // clang-format on
}

TEST_F(SettingsScreens, DisplayShownValuesAndGreyedItems)
{
    open_screen(screen_display);
    EXPECT_EQ(value_of("Mode"), "Windowed");
    EXPECT_EQ(value_of("Window Size"), "3x");
    EXPECT_TRUE(item("Window Size").enabled);
    EXPECT_EQ(value_of("Rotation"), "270 (original)");
    EXPECT_EQ(value_of("Gamma"), "1.00");
    EXPECT_EQ(value_of("Aspect Ratio"), "Original 4:3");
    EXPECT_FALSE(item("Mask Strength").enabled);  // the mask is off by default
    EXPECT_EQ(value_of("Restore Defaults"), "<none>");
    ASSERT_EQ(shown.size(), 16u);

    // Held in full screen: no step reaches the greyed Window Size.
    fe.settings.fullscreen = 1;
    frame();
    EXPECT_FALSE(item("Window Size").enabled);
    press("Window Size", KEY_ENTER);
    press("Window Size", KEY_RIGHT);
    EXPECT_EQ(fe.settings.window_scale, 3);
    const int32_t strength = fe.settings.mask_strength;
    press("Mask Strength", KEY_LEFT);
    press("Mask Strength", KEY_RIGHT);
    EXPECT_EQ(fe.settings.mask_strength, strength);

    // Another edition's shape, and pacing values outside the table.
    fe.working_adapter.aspect = 1.6;
    fe.settings.pacing = 99;
    frame();
    EXPECT_EQ(value_of("Aspect Ratio"), "Original");
    EXPECT_EQ(value_of("Frame Pacing"), "Exact game rate");
}

// A real (dummy-driver) window over the headless renderer, with the picture
// texture.
class DisplayPlatform : public SettingsScreens {
protected:
    void SetUp() override
    {
        SettingsScreens::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        fe.window = SDL_CreateWindow("t", 0, 0, 100, 100, 0);
        ASSERT_NE(fe.window, nullptr) << SDL_GetError();
        fe.picture_texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
        ASSERT_NE(fe.picture_texture, nullptr);
        desktop = {1920, 1080};
        fe_seams.desktop_mode = [](int, SDL_DisplayMode* m) {
            *m = SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, desktop.first, desktop.second, 60, nullptr};
            return desktop.first > 0 ? 0 : -1;
        };
    }
    void TearDown() override
    {
        SDL_DestroyWindow(fe.window);
        SettingsScreens::TearDown();
    }
    static inline std::pair<int, int> desktop;  // 0 wide: it cannot be read
    static SDL_ScaleMode texture_mode()
    {
        SDL_ScaleMode mode{};
        SDL_GetTextureScaleMode(fe.picture_texture, &mode);
        return mode;
    }
    static bool window_fullscreen()
    {
        return (SDL_GetWindowFlags(fe.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    static std::pair<int, int> window_size()
    {
        int w = 0, h = 0;
        SDL_GetWindowSize(fe.window, &w, &h);
        return {w, h};
    }
};

TEST_F(DisplayPlatform, FilterModeAndWindowSizeActAtOnce)
{
    open_screen(screen_display);
    press("Filtering", KEY_ENTER);
    EXPECT_EQ(fe.settings.filter, 1);
    EXPECT_EQ(texture_mode(), SDL_ScaleModeLinear);
    press("Filtering", KEY_LEFT);
    EXPECT_EQ(texture_mode(), SDL_ScaleModeNearest);

    press("Mode", KEY_ENTER);
    EXPECT_EQ(fe.settings.fullscreen, 1);
    EXPECT_TRUE(window_fullscreen());
    press("Mode", KEY_RIGHT);
    EXPECT_FALSE(window_fullscreen());
    EXPECT_EQ(window_size(), std::make_pair(720, 960));  // the defaults: 3 x 240, 4:3, turned

    press("Window Size", KEY_LEFT);
    EXPECT_EQ(window_size(), std::make_pair(480, 640));
    press("Rotation", KEY_RIGHT);  // a new rotation leaves the window alone
    EXPECT_EQ(fe.settings.rotation, 0);
    EXPECT_EQ(window_size(), std::make_pair(480, 640));
}

// Window Size goes only as far as the window fits the desktop by the
// start-up rule (the game turned: 240 wide and 320 high a step), and a
// restore of the display settings fits its 3x the same way.
TEST_F(DisplayPlatform, WindowSizeAndItsRestoreFitTheDesktop)
{
    struct case_ {
        std::pair<int, int> desktop;
        int32_t largest, restored;
    } const cases[] = {
        {{1280, 800}, 2, 2}, {{1920, 1080}, 3, 3}, {{3840, 2160}, 6, 3}, {{0, 0}, 8, 3}, {{640, 480}, 1, 1},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop.first << "x" << c.desktop.second);
        desktop = c.desktop;
        settings_reset_defaults();
        fe.settings.window_scale = 1;
        open_screen(screen_display);
        for (int i = 0; i < 9; i++)
            press("Window Size", KEY_RIGHT);
        EXPECT_EQ(fe.settings.window_scale, c.largest);
        EXPECT_EQ(window_size(), std::make_pair(240 * c.largest, 320 * c.largest));
        press("Window Size", KEY_LEFT);
        EXPECT_EQ(fe.settings.window_scale, std::max(1, c.largest - 1));

        press("Restore Defaults", KEY_ENTER);
        EXPECT_EQ(fe.settings.window_scale, c.restored);
        EXPECT_EQ(window_size(), std::make_pair(240 * c.restored, 320 * c.restored));
    }
}

TEST_F(DisplayPlatform, VsyncReachesTheRenderer)
{
    // The surface renderer has no vsync of its own; a window's software
    // renderer takes it.
    SDL_Renderer* windowed = SDL_CreateRenderer(fe.window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(windowed, nullptr) << SDL_GetError();
    SDL_Renderer* headless = fe.renderer;
    const auto vsync_flag = [&] {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(windowed, &info);
        return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    };
    open_screen(screen_display);
    const int i = index_of("VSync");
    for (int round = 0; round < 2; round++) {
        const int32_t expected = settings_toggled(fe.settings.vsync);
        fe.menu.cursor[screen_display] = i;
        push_key(KEY_ENTER);
        gather_input();
        fe.renderer = windowed;  // the screen alone, against the window's renderer
        menu_screen_display();
        fe.renderer = headless;
        EXPECT_EQ(fe.settings.vsync, expected);
        EXPECT_EQ(vsync_flag(), expected == 1);
    }
    SDL_DestroyRenderer(windowed);
}

TEST_F(DisplayPlatform, RestoreDefaultsKeepsOtherFieldsAndLeavesFullScreen)
{
    for (bool deck : {false, true}) {
        SCOPED_TRACE(deck);
        if (deck)
            setenv("SteamDeck", "1", 1);
        else
            unsetenv("SteamDeck");
        unsetenv("STEAM_DECK");
        settings_reset_defaults();
        fe.settings.volume = 35;
        fe.settings.accent = 4;
        fe.settings.deadzone = 55;
        fe.settings.fullscreen = 1;
        fe.settings.filter = 1;
        fe.settings.scanlines = 70;
        fe.settings.gamma = 150;
        fe.gamma_lut_dirty = 0;
        fe_apply_window_mode();
        open_screen(screen_display);
        press("Restore Defaults", KEY_ENTER);
        EXPECT_EQ(fe.settings.volume, 35);
        EXPECT_EQ(fe.settings.accent, 4);
        EXPECT_EQ(fe.settings.deadzone, 55);
        EXPECT_EQ(fe.settings.filter, 0);
        EXPECT_EQ(fe.settings.gamma, 100);
        EXPECT_EQ(fe.gamma_lut_dirty, 1);
        EXPECT_EQ(texture_mode(), SDL_ScaleModeNearest);
        EXPECT_EQ(fe.settings.fullscreen, deck ? 1 : 0);
        EXPECT_EQ(window_fullscreen(), deck);
        if (!deck) {
            EXPECT_EQ(window_size(), std::make_pair(720, 960));
        }
        EXPECT_STREQ(fe.toast_text, "Display settings restored");
    }
    unsetenv("SteamDeck");
}

// The Display screen's text drawn before and after each change of the
// picture's scaling, from the main menu with no game (so the picture is
// never drawn): on the software renderer and, where the machine has one, a
// GL renderer in a window of SDL's offscreen driver.
class PictureScaling : public SettingsScreens {
protected:
    void SetUp() override
    {
        SettingsScreens::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        fe.window = SDL_CreateWindow("t", 0, 0, 100, 100, 0);
        ASSERT_NE(fe.window, nullptr) << SDL_GetError();
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
            gl_window = SDL_CreateWindow("gl", 0, 0, width, height, SDL_WINDOW_OPENGL);
            gl_renderer = gl_window ? SDL_CreateRenderer(gl_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        video_destroy_textures();
        video_free_buffers();
        if (gl_renderer) {
            fe.renderer = gl_renderer;
            font_atlas_free();
            SDL_DestroyRenderer(gl_renderer);
        }
        if (gl_window)
            SDL_DestroyWindow(gl_window);
        SDL_DestroyWindow(fe.window);
        fe.renderer = renderer;
        SettingsScreens::TearDown();
    }
    // The software renderer, then the GL one when there is one.
    std::vector<SDL_Renderer*> renderers() const
    {
        std::vector<SDL_Renderer*> out{renderer};
        SDL_RendererInfo info{};
        if (gl_renderer && SDL_GetRendererInfo(gl_renderer, &info) == 0 && std::strcmp(info.name, "software") != 0)
            out.push_back(gl_renderer);
        return out;
    }
    // The atlas and a black picture on r, as start-up makes them.
    static void use_renderer(SDL_Renderer* r)
    {
        video_destroy_textures();
        video_free_buffers();
        fe.renderer = r;
        ASSERT_TRUE(font_atlas_init(r));
        ASSERT_TRUE(video_create_picture());
        video_update_texture();
    }
    // One frame of the screen alone, read back before it is presented.
    std::vector<uint32_t> drawn()
    {
        advance_ms(200);  // past the header's fade-in
        gather_input();
        SDL_SetRenderDrawColor(fe.renderer, 0, 0, 0, 255);
        SDL_RenderClear(fe.renderer);
        menu_screen_display();
        std::vector<uint32_t> pixels(size_t(AREA.w) * AREA.h);
        EXPECT_EQ(SDL_RenderReadPixels(fe.renderer, &AREA, SDL_PIXELFORMAT_ARGB8888, pixels.data(), AREA.w * 4), 0);
        return pixels;
    }
    // Selects an item, then presses a key on it in the next frame.
    void press_drawn(const std::string& label, int scancode)
    {
        frame();
        const int i = index_of(label);
        ASSERT_GE(i, 0) << label;
        fe.menu.cursor[screen_display] = i;
        drawn();
        push_key(scancode);
        drawn();
    }
    static constexpr SDL_Rect AREA{0, 0, 600, 140};  // the page header
    SDL_Window* gl_window = nullptr;
    SDL_Renderer* gl_renderer = nullptr;
};

TEST_F(PictureScaling, MenuTextStaysTextAfterAChange)
{
    struct change {
        const char* item;  // on the Display screen; null: Reset All Settings answered Yes
        int key;
    } const changes[] = {
        {"Filtering", KEY_RIGHT},
        {"Restore Defaults", KEY_ENTER},
        {nullptr, 0},
    };
    const std::vector<SDL_Renderer*> all = renderers();
    if (all.size() < 2)
        std::printf("no GL renderer on the offscreen driver here; the software renderer alone\n");
    for (SDL_Renderer* r : all) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        use_renderer(r);
        open_screen(screen_display);
        const std::vector<uint32_t> before = drawn();
        ASSERT_GT(std::count_if(before.begin(), before.end(), [](uint32_t p) { return p != 0xFF000000u; }), 1000)
            << info.name << ": no text drawn";
        for (const change& c : changes) {
            SCOPED_TRACE(std::string(info.name) + ", " + (c.item ? c.item : "Reset All Settings"));
            fe.settings.filter = 1;
            if (c.item)
                press_drawn(c.item, c.key);
            else
                confirm_run(CONFIRM_RESET_SETTINGS, 0);
            EXPECT_TRUE(drawn() == before);
            EXPECT_TRUE(drawn() == before);
        }
    }
}

// The picture goes into the glow background with linear scaling whatever
// the filter: columns of black and white give greys there, not only the two.
TEST_F(PictureScaling, GlowIsDrawnLinearly)
{
    std::vector<uint32_t> stripes(320 * 240);
    for (size_t i = 0; i < stripes.size(); i++)
        stripes[i] = i % 2 ? 0xFFFFFFFF : 0xFF000000;
    fe.running = 1;
    fe.settings.border = 2;
    fe.settings.filter = 0;
    for (SDL_Renderer* r : renderers()) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        SCOPED_TRACE(info.name);
        use_renderer(r);
        if (fe.glow_texture)
            SDL_DestroyTexture(fe.glow_texture);
        fe.glow_texture = nullptr;
        SDL_UpdateTexture(fe.picture_texture, nullptr, stripes.data(), 320 * 4);
        fe_render();
        std::vector<uint32_t> glow(24 * 18);
        ASSERT_EQ(SDL_SetRenderTarget(r, fe.glow_texture), 0);
        ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, glow.data(), 24 * 4), 0);
        SDL_SetRenderTarget(r, nullptr);
        const auto grey = [](uint32_t p) { return (p & 0xFF) > 20 && (p & 0xFF) < 235; };
        EXPECT_TRUE(std::any_of(glow.begin(), glow.end(), grey));
        SDL_DestroyTexture(fe.glow_texture);
        fe.glow_texture = nullptr;
    }
    fe.running = 0;
}

TEST_F(SettingsScreens, DisplayPreviewOnlyWhileAGameRuns)
{
    // A green picture: beside the list while a game runs, nowhere without.
    fe.picture_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    std::vector<uint32_t> pixels(320 * 240, 0xFF00FF00);
    SDL_UpdateTexture(fe.picture_texture, nullptr, pixels.data(), 320 * 4);
    fe.settings.rotation = 0;
    const int x = 1280 * 52 / 100 + (1280 - 1280 * 52 / 100 - 48) / 2, y = 150 + (760 - 270) / 2;
    open_screen(screen_display);
    EXPECT_NE(pixel(x, y), 0xFF00FF00u);
    fe.running = 1;
    fe.rom_loaded = 1;
    frame();
    EXPECT_TRUE(near(pixel(x, y), 0xFF00FF00)) << std::hex << pixel(x, y);
    EXPECT_FALSE(near(pixel(620, 400), 0xFF00FF00, 40));  // the full-size picture stays hidden
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer, &viewport);
    EXPECT_EQ(viewport.w, 1280);  // put back to the whole output
    fe.running = 0;
}

TEST_F(SettingsScreens, AudioStepsClampsAndDevices)
{
    using s = fe_settings;
    // clang-format off
    run_steps(screen_audio, {
        {"Master Volume", [](s& v) { v.volume = 100; }, KEY_RIGHT, &s::volume, 100, "100%"},
        {"Master Volume", [](s& v) { v.volume = 3; }, KEY_LEFT, &s::volume, 0, "0%"},
        {"Master Volume", [](s& v) { v.volume = 50; }, KEY_ENTER, &s::volume, 55, "55%"},
        {"Latency Target", [](s& v) { v.latency_ms = 248; }, KEY_ENTER, &s::latency_ms, 250, "250 ms"},
        {"Latency Target", [](s& v) { v.latency_ms = 16; }, KEY_LEFT, &s::latency_ms, 16, "16 ms"},
        {"Latency Target", [](s& v) { v.latency_ms = 100; }, KEY_LEFT, &s::latency_ms, 92, nullptr},
        {"Mute", [](s&) {}, KEY_LEFT, &s::mute, 1, "On"},
        {"Mute", [](s& v) { v.mute = 5; }, KEY_ENTER, &s::mute, 0, "Off"},
    });
    // clang-format on

    // No device: the system default, greyed and inert.
    settings_reset_defaults();
    open_screen(screen_audio);
    EXPECT_EQ(value_of("Output Device"), "System default");
    EXPECT_FALSE(item("Output Device").enabled);
    press("Output Device", KEY_ENTER);
    EXPECT_STREQ(fe.settings.device, "");

    // Two devices: right cycles default, first, second, default; left back.
    devices = {"First", "Second"};
    frame();
    EXPECT_TRUE(item("Output Device").enabled);
    for (const char* expected : {"First", "Second", "System default", "First"}) {
        press("Output Device", KEY_RIGHT);
        frame();
        EXPECT_EQ(value_of("Output Device"), expected);
    }
    for (const char* expected : {"System default", "Second", "First", "System default"}) {
        press("Output Device", KEY_LEFT);
        frame();
        EXPECT_EQ(value_of("Output Device"), expected);
    }
    press("Output Device", KEY_ENTER);
    EXPECT_STREQ(fe.settings.device, "First");

    // The last of several equal names counts; an unlisted name and a device
    // without a name show the default.
    devices = {"Same", nullptr, "Same"};
    std::snprintf(fe.settings.device, sizeof fe.settings.device, "Same");
    press("Output Device", KEY_RIGHT);
    EXPECT_STREQ(fe.settings.device, "");
    std::snprintf(fe.settings.device, sizeof fe.settings.device, "Gone");
    frame();
    EXPECT_EQ(value_of("Output Device"), "System default");
    std::snprintf(fe.settings.device, sizeof fe.settings.device, "Same");
    press("Output Device", KEY_LEFT);  // from the last "Same" to the nameless device
    EXPECT_STREQ(fe.settings.device, "");
}

TEST_F(SettingsScreens, AudioReadOnlyItemsAndReopeningPausedBehindTheMenu)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    fe.settings.volume = 100;
    open_screen(screen_audio);
    for (const char* label : {"Output Format", "Diagnostics", "Music / Effects Volume"})
        EXPECT_FALSE(item(label).enabled) << label;
    EXPECT_EQ(value_of("Music / Effects Volume"), "Not exposed");
    EXPECT_EQ(value_of("Diagnostics"), "0 underruns, 0 drops");

    press("Latency Target", KEY_ENTER);
    ASSERT_NE(fe.audio_device, 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe.audio_device), SDL_AUDIO_PAUSED);
    fe.audio_underruns = 3;
    fe.audio_drops = 2;
    frame();
    EXPECT_EQ(value_of("Output Format"), "16000 Hz -> " + std::to_string(fe.audio_spec.freq) + " Hz");
    EXPECT_GT(fe.audio_spec.freq, 0);
    EXPECT_EQ(value_of("Diagnostics"), "3 underruns, 2 drops");

    // A device change reopens it, paused again.
    devices = {"Elsewhere"};
    press("Output Device", KEY_ENTER);
    EXPECT_TRUE(logged("audio device 'Elsewhere' unavailable (No such device); using default"));
    EXPECT_NE(fe.audio_device, 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(fe.audio_device), SDL_AUDIO_PAUSED);
    audio_close();
}

TEST_F(SettingsScreens, BindingTexts)
{
    struct text_case {
        input_binding binding;
        const char* expected;
    } cases[] = {
        {{SDL_SCANCODE_UP, -1, SDL_CONTROLLER_BUTTON_DPAD_UP}, "Up / -   |   D-Up"},
        {{-1, -1, -1}, "- / -   |   -"},
        {{SDL_SCANCODE_A, SDL_SCANCODE_RETURN, 101}, "A / Return   |   leftx+"},
        {{0, 511, -7}, "? / ?   |   -"},  // scancodes without a name
        {{512, INT32_MAX, -1}, "? / ?   |   -"},
        {{INT32_MIN, -1, -1}, "- / -   |   -"},
    };
    for (const text_case& c : cases) {
        char text[BINDING_TEXT_SIZE];
        binding_text(c.binding, text);
        EXPECT_STREQ(text, c.expected);
    }
    char small[8];
    binding_text({SDL_SCANCODE_UP, -1, -1}, small, sizeof small);
    EXPECT_STREQ(small, "Up / - ");
}

TEST_F(SettingsScreens, ControlsCaptureColumnsClearAndSteps)
{
    fe.input_bindings[0] = {SDL_SCANCODE_UP, -1, SDL_CONTROLLER_BUTTON_DPAD_UP};
    open_screen(screen_controls);
    EXPECT_EQ(value_of("Input 0"), "Up / -   |   D-Up");
    ASSERT_EQ(index_of("Input 0"), 4);
    EXPECT_EQ(shown.back().label, "Restore Default Controls");

    struct capture_case {
        int key;
        int32_t column;
    } captures[] = {{KEY_ENTER, 0}, {KEY_RIGHT, 1}, {KEY_TAB, 2}};
    for (const capture_case& c : captures) {
        SCOPED_TRACE(c.key);
        advance_ms(10);
        press("Input 2", c.key);
        EXPECT_EQ(menu_top(), screen_capture);
        EXPECT_EQ(fe.capture_index, 2);
        EXPECT_EQ(fe.capture_column, c.column);
        EXPECT_EQ(fe.capture_hotkey, 0);
        EXPECT_EQ(fe.capture_started, menu_clock_us);
        menu_pop();
    }
    // The capture stores into the column it was opened for.
    press("Input 2", KEY_RIGHT);
    push_key(SDL_SCANCODE_Q);
    frame();
    EXPECT_EQ(menu_top(), screen_controls);
    EXPECT_EQ(fe.input_bindings[2].alt_key, SDL_SCANCODE_Q);

    const input_binding before = fe.input_bindings[2];
    press("Input 2", KEY_LEFT);
    EXPECT_EQ(menu_top(), screen_controls);
    EXPECT_EQ(std::memcmp(&fe.input_bindings[2], &before, sizeof before), 0);

    press("Input 2", KEY_DELETE);
    EXPECT_EQ(menu_top(), screen_controls);
    EXPECT_EQ(fe.input_bindings[2].key, -1);
    EXPECT_EQ(fe.input_bindings[2].alt_key, -1);
    EXPECT_EQ(fe.input_bindings[2].pad, -1);
    EXPECT_EQ(fe.input_bindings[1].key, 5);  // the others stay
    press("Stick Dead Zone", KEY_DELETE);    // Delete elsewhere does nothing
    EXPECT_EQ(fe.input_bindings[3].key, 7);

    using s = fe_settings;
    // clang-format off
    run_steps(screen_controls, {
        {"Quick Menu (controller)", [](s& v) { v.menu_combo = 3; }, KEY_RIGHT, &s::menu_combo, 0, "Back + Start"},
        {"Quick Menu (controller)", [](s& v) { v.menu_combo = 0; }, KEY_LEFT, &s::menu_combo, 3, "L3 + R3"},
        {"Quick Menu (controller)", [](s& v) { v.menu_combo = 1; }, KEY_ENTER, &s::menu_combo, 2, "Right stick click"},
        {"Stick Dead Zone", [](s& v) { v.deadzone = 90; }, KEY_RIGHT, &s::deadzone, 90, "90%"},
        {"Stick Dead Zone", [](s& v) { v.deadzone = 5; }, KEY_LEFT, &s::deadzone, 5, "5%"},
        {"Stick Dead Zone", [](s& v) { v.deadzone = 30; }, KEY_ENTER, &s::deadzone, 35, "35%"},
    });
    // clang-format on
}

TEST_F(SettingsScreens, ControlsOpenTheirScreensAndAskBeforeRestoring)
{
    open_screen(screen_controls);
    press("Hotkeys", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_hotkeys);
    menu_pop();
    frame();
    press("Player Controllers", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_player_controllers);
    menu_pop();
    frame();

    fe.input_bindings[0] = {-1, -1, -1};
    press("Restore Default Controls", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_DEFAULT_CONTROLS);
    EXPECT_EQ(fe.confirm_value, 0);
    EXPECT_STREQ(fe.confirm_text, "Restore all default keyboard and controller mappings?");
    EXPECT_EQ(fe.input_bindings[0].key, -1);  // nothing before the answer
}

TEST_F(SettingsScreens, HotkeyCapturesAreFlaggedAsHotkeys)
{
    open_screen(screen_hotkeys);
    ASSERT_EQ(shown.size(), size_t(hotkey_count));
    EXPECT_EQ(shown.front().label, "Quick Menu");
    EXPECT_EQ(shown.back().label, "Reset Game");
    press("Reset Game", KEY_TAB);
    EXPECT_EQ(menu_top(), screen_capture);
    EXPECT_EQ(fe.capture_index, hotkey_reset);
    EXPECT_EQ(fe.capture_column, 2);
    EXPECT_EQ(fe.capture_hotkey, 1);
    menu_pop();
    frame();
    press("Screenshot", KEY_DELETE);
    EXPECT_EQ(fe.hotkey_bindings[hotkey_screenshot].key, -1);
    frame();
    EXPECT_EQ(value_of("Screenshot"), "- / -   |   -");
}

TEST_F(SettingsScreens, PlayerControllersWithAndWithoutControllers)
{
    fe.settings.p_controller[0] = -1;
    open_screen(screen_player_controllers);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(value_of("Player 1"), "Automatic");
    EXPECT_FALSE(item("No controllers connected").enabled);
    EXPECT_EQ(value_of("No controllers connected"), "<none>");

    using s = fe_settings;
    const auto p1 = [](int32_t v) { return [v](s& x) { x.p_controller[0] = v; }; };
    for (auto [start, key, expected] :
         {std::tuple{7, KEY_RIGHT, 7}, {-1, KEY_LEFT, -1}, {-1, KEY_ENTER, 0}, {0, KEY_LEFT, -1}, {6, KEY_RIGHT, 7}}) {
        SCOPED_TRACE(start);
        p1(start)(fe.settings);
        frame();
        press("Player 1", key);
        EXPECT_EQ(fe.settings.p_controller[0], expected);
    }

    for (auto [players, items] : {std::pair{6, 4}, {0, 2}, {-3, 2}, {1, 1}, {3, 3}}) {
        fe.working_adapter.players = players;
        frame();
        EXPECT_EQ(int(shown.size()) - 1, items) << players;
    }
    fe.working_adapter.players = 2;

    // One virtual controller.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0),
              0);
    input_open_controllers();
    ASSERT_EQ(fe.controller_count, 1);
    const std::string name = SDL_GameControllerName(fe.controllers[0]);
    fe.settings.p_controller[0] = 0;
    fe.settings.p_controller[1] = 1;
    frame();
    EXPECT_EQ(value_of("Player 1"), "1: " + name);
    EXPECT_EQ(value_of("Player 2"), "Controller 2 (not connected)");
    EXPECT_EQ(value_of("Connected 1"), name);
    EXPECT_FALSE(item("Connected 1").enabled);
    EXPECT_EQ(index_of("No controllers connected"), -1);
    input_close_controllers();
    SDL_JoystickDetachVirtual(0);
}

// Two DIP words, two definitions, one choice set of each kind.
const dip_switch_def test_dips[] = {
    {"Lives", 0, 0x0003, 0x0002, 3, {{"1", 0x0000}, {"2", 0x0001}, {"3", 0x0002}}},
    {"Difficulty", 1, 0x00F0, 0x0010, 2, {{"Easy", 0x0010}, {"Hard", 0x0020}}},
    {"Broken word", 9, 0x0100, 0, 1, {{"x", 0}}},
    {"No choices", 0, 0x0100, 0, 0, {}},
};

class Gameplay : public SettingsScreens {
protected:
    void SetUp() override
    {
        SettingsScreens::SetUp();
        test_adapter_config config;
        config.dip_switches = test_dips;
        config.dip_switch_count = 4;
        config.dip_word_count = 2;
        test_adapter_configure(config);
        fe.working_adapter = test_adapter_editions()[0];
        settings_reset_defaults();
    }
};

TEST_F(Gameplay, ChoicesWrapAndRestoreKeepsOtherBits)
{
    open_screen(screen_gameplay);
    ASSERT_EQ(shown.size(), 3u);  // the unusable definitions are left out
    EXPECT_EQ(value_of("Lives"), "3");
    EXPECT_EQ(value_of("Difficulty"), "Easy");
    EXPECT_EQ(index_of("Restart Now to Apply"), -1);

    fe.settings.dip_words[1] = 0xFF7F;  // 0x70 under the mask: no choice
    frame();
    EXPECT_EQ(value_of("Difficulty"), "Easy");
    press("Difficulty", KEY_ENTER);
    EXPECT_EQ(fe.settings.dip_words[1], 0xFF2F);
    press("Difficulty", KEY_RIGHT);
    EXPECT_EQ(fe.settings.dip_words[1], 0xFF1F);

    fe.settings.dip_words[0] = 0xABC0;
    press("Lives", KEY_LEFT);  // from the first to the last
    EXPECT_EQ(fe.settings.dip_words[0], 0xABC2);
    press("Lives", KEY_ENTER);
    EXPECT_EQ(fe.settings.dip_words[0], 0xABC0);

    fe.settings.dip_words[0] = 0x1235;
    fe.settings.dip_words[1] = 0x8421;
    fe.toast_until = 0;
    press("Restore Defaults", KEY_ENTER);
    EXPECT_EQ(fe.settings.dip_words[0], 0x1236);
    EXPECT_EQ(fe.settings.dip_words[1], 0x8411);
    EXPECT_EQ(fe.toast_until, 0u);
}

TEST_F(Gameplay, RestartOnlyWhileAGameRuns)
{
    fe.running = 1;
    fe.rom_loaded = 1;
    open_screen(screen_gameplay);
    press("Restart Now to Apply", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_RESTART);
    EXPECT_STREQ(fe.confirm_text, "Restart the game with the new switch settings? Unsaved progress will be lost.");
    fe.running = 0;
}

TEST_F(SettingsScreens, GameplayWithoutDipSwitches)
{
    open_screen(screen_gameplay);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, "Restore Defaults");
}

TEST_F(SettingsScreens, ExtrasStates)
{
    fe.feature_enabled[feature_rewind] = 0;
    fe.settings.rewind = 0;
    open_screen(screen_extras);
    EXPECT_EQ(value_of("Rewind"), "Unsupported");
    EXPECT_FALSE(item("Rewind").enabled);
    EXPECT_FALSE(item("Rewind Memory Limit").enabled);
    press("Rewind", KEY_ENTER);
    EXPECT_EQ(fe.settings.rewind, 0);
    EXPECT_FALSE(item("Take Screenshot").enabled);  // no game yet
    EXPECT_FALSE(item("Record Input Movie").enabled);
    EXPECT_FALSE(item("Play Latest Movie").enabled);
    EXPECT_FALSE(item("Data Folder").enabled);
    EXPECT_EQ(value_of("Data Folder"), root);
    EXPECT_EQ(index_of("Rewind History"), -1);
    EXPECT_EQ(index_of("Stop Recording"), -1);

    // Rewind toggled during a game drops the history at once.
    fe.feature_enabled[feature_rewind] = 1;
    fe.running = 1;
    fe.rom_loaded = 1;
    fe.settings.rewind = 1;
    frame();
    EXPECT_EQ(value_of("Rewind"), "On");
    EXPECT_TRUE(item("Take Screenshot").enabled);
    EXPECT_TRUE(item("Record Input Movie").enabled);
    test_adapter_clear_calls();
    press("Rewind", KEY_LEFT);
    EXPECT_EQ(fe.settings.rewind, 0);
    ASSERT_FALSE(test_adapter_calls().empty());
    EXPECT_EQ(test_adapter_calls().back(), "rewind_reset");
    EXPECT_FALSE(item("Rewind Memory Limit").enabled);
    press("Rewind", KEY_ENTER);
    EXPECT_EQ(fe.settings.rewind, 1);

    using s = fe_settings;
    // clang-format off
    run_steps(screen_extras, {
        {"Rewind Memory Limit", [](s& v) { v.rewind = 1; v.rewind_mb = 496; }, KEY_ENTER, &s::rewind_mb, 512, "512 MB"},
        {"Rewind Memory Limit", [](s& v) { v.rewind = 1; v.rewind_mb = 512; }, KEY_RIGHT, &s::rewind_mb, 512, nullptr},
        {"Rewind Memory Limit", [](s& v) { v.rewind = 1; v.rewind_mb = 16; }, KEY_LEFT, &s::rewind_mb, 16, "16 MB"},
        {"Autosave on Exit", [](s& v) { v.autosave_exit = 0; }, KEY_ENTER, &s::autosave_exit, 1, "On"},
        {"Autosave on Main Menu", [](s& v) { v.autosave_menu = 3; }, KEY_LEFT, &s::autosave_menu, 0, "Off"},
        {"Pause When Unfocused", [](s& v) { v.pause_on_focus_loss = 0; }, KEY_RIGHT, &s::pause_on_focus_loss, 1, "On"},
    });
    // clang-format on
    settings_reset_defaults();
    fe.settings.rewind = 1;
    fe.settings.rewind_mb = 496;
    fe.rewind.budget = 1;
    frame();
    press("Rewind Memory Limit", KEY_ENTER);
    EXPECT_EQ(fe.rewind.budget, uint64_t(512) << 20);

    // Play Latest Movie asks first while a game runs.
    press("Play Latest Movie", KEY_ENTER);
    EXPECT_EQ(menu_top(), screen_confirm);
    EXPECT_EQ(fe.confirm_action, CONFIRM_PLAY_MOVIE);
    EXPECT_EQ(fe.confirm_value, CONFIRM_PLAY_MOVIE_VALUE);
    EXPECT_STREQ(fe.confirm_text, "Play the latest movie? Unsaved progress will be lost.");
    menu_pop();
    frame();
    press("Reset All Settings", KEY_ENTER);
    EXPECT_EQ(fe.confirm_action, CONFIRM_RESET_SETTINGS);
    EXPECT_STREQ(fe.confirm_text, "Reset all settings and controls to defaults? Save states are kept.");
    fe.running = 0;
}

TEST_F(SettingsScreens, ExtrasRewindHistoryAndMovies)
{
    const std::string rom = at("test_a.rom");
    ASSERT_TRUE(test_adapter_write_rom(rom, "test_a"));
    char message[512];
    ASSERT_TRUE(fe.adapter->load_rom(rom.c_str(), message, sizeof message));
    fe.adapter->reset();
    fe.rom_loaded = 1;
    fe.running = 1;
    std::snprintf(fe.movies_dir, sizeof fe.movies_dir, "%s", at("movies").c_str());
    std::filesystem::create_directories(at("movies"));

    // History while the ring holds entries: count x 4 frames at 60 a second.
    fe.settings.rewind = 1;
    rewind_ring_reset();
    for (int i = 0; i < 6; i++)
        rewind_capture();
    ASSERT_EQ(fe.rewind.count, 6);
    open_screen(screen_extras);
    char expected[64];
    std::snprintf(expected, sizeof expected, "0.4 s, %.1f MB", double(fe.rewind.total) / 1048576.0);
    EXPECT_EQ(value_of("Rewind History"), expected);
    EXPECT_FALSE(item("Rewind History").enabled);
    press("Rewind", KEY_ENTER);  // off: the history goes at once
    EXPECT_FALSE(rewind_active());
    frame();
    EXPECT_EQ(index_of("Rewind History"), -1);

    // Recording closes the menu; back in it, Stop Recording stands in for
    // Record and playing is greyed.
    press("Record Input Movie", KEY_ENTER);
    ASSERT_TRUE(movie_active());
    EXPECT_EQ(fe.menu_active, 0);
    open_screen(screen_extras);
    EXPECT_EQ(index_of("Record Input Movie"), -1);
    EXPECT_TRUE(item("Stop Recording").enabled);
    EXPECT_FALSE(item("Play Latest Movie").enabled);
    EXPECT_EQ(shown[size_t(index_of("Stop Recording")) + 1].label, "Play Latest Movie");
    press("Stop Recording", KEY_ENTER);
    EXPECT_FALSE(movie_active());
    EXPECT_STREQ(fe.toast_text, "Recording saved");
    frame();
    EXPECT_TRUE(item("Record Input Movie").enabled);

    // Without a running game the latest movie plays at once.
    fe.running = 0;
    frame();
    press("Play Latest Movie", KEY_ENTER);
    EXPECT_TRUE(movie_playing());
    EXPECT_EQ(fe.running, 1);
    EXPECT_EQ(fe.menu_active, 0);
    fe.running = 0;
}

TEST_F(SettingsScreens, BackWritesTheSettingsOnceAndReturns)
{
    const std::filesystem::path settings = at("settings.ini");
    for (int32_t screen : {screen_display, screen_audio, screen_controls, screen_player_controllers, screen_hotkeys,
                           screen_gameplay, screen_extras}) {
        SCOPED_TRACE(screen);
        fe.menu_active = 1;
        fe.menu.depth = 0;
        menu_push(screen_main_menu);
        menu_push(screen);
        frame();
        std::filesystem::remove(settings);
        frame();
        EXPECT_FALSE(std::filesystem::exists(settings));  // not written while shown
        fe.settings.volume = 40 + screen;
        push_key(KEY_ESCAPE);
        frame();
        EXPECT_EQ(menu_top(), screen_main_menu);
        ASSERT_TRUE(std::filesystem::exists(settings));
        EXPECT_NE(read_text(at("settings.ini")).find("volume = " + std::to_string(40 + screen)), std::string::npos);
    }
}

}  // namespace
