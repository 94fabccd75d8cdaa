// The display and audio settings screens driven headless: items read back
// through the widgets' watch hook, keys pushed into SDL's queue, a fake
// clock.
#include "settings_screens_fixture.h"
#include "tests/support/sanitized_build.h"

namespace {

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
        // Not under AddressSanitizer: Mesa's software GL frees memory it took
        // with new through free when its context goes, which it stops at.
#ifndef RQ_SANITIZED
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
            gl_window = SDL_CreateWindow("gl", 0, 0, width, height, SDL_WINDOW_OPENGL);
            gl_renderer = gl_window ? SDL_CreateRenderer(gl_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        }
#endif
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
    ASSERT_EQ(fe.audio_device, 0u);
    EXPECT_EQ(value_of("Output Format"), "no audio device");  // not a rate of 0 Hz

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
    frame();
    EXPECT_EQ(value_of("Output Format"), "no audio device");
}

}  // namespace
