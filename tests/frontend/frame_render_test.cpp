// fe_render by state, the overlays and the empty-stack rule, the message
// box, the key capture and the gadgets, with pixel probes at 1280 x 760.
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "frontend/screens/gadgets.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/ui_draw.h"
#include "menu_fixture.h"

namespace {

constexpr uint32_t ARGB_BLACK = 0xFF000000;
constexpr uint32_t ARGB_GREEN = 0xFF00FF00;
constexpr uint32_t ARGB_AZURE = 0xFF409CFF;  // the default accent

class FrameRender : public menu_test {
protected:
    // A picture of one colour, placed fitted: x 133 to 1146 over the full height.
    void make_picture(uint32_t argb)
    {
        if (!fe.picture_texture)
            fe.picture_texture =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
        ASSERT_NE(fe.picture_texture, nullptr);
        std::vector<uint32_t> pixels(320 * 240, argb);
        SDL_UpdateTexture(fe.picture_texture, nullptr, pixels.data(), 320 * 4);
    }
    void start_game()
    {
        fe.running = 1;
        fe.rom_loaded = 1;
    }
    void show_menu(std::initializer_list<int32_t> ids)
    {
        fe.menu_active = 1;
        fe.menu.depth = 0;
        for (int32_t id : ids)
            fe.menu.ids[fe.menu.depth++] = id;
    }
    static int green(uint32_t argb) { return int(argb >> 8 & 0xFF); }
};

TEST_F(FrameRender, BackgroundAndPictureByState)
{
    make_picture(ARGB_GREEN);
    struct case_ {
        const char* name;
        bool running;
        std::vector<int32_t> menu;  // empty: no menu shown
        int32_t border;
        uint32_t picture_right;  // at (1120, 600), right of and below the dialogs' panels
        uint32_t left_margin;    // at (60, 380)
    } const cases[] = {
        {"game alone", true, {}, 0, ARGB_GREEN, ARGB_BLACK},
        {"game over wallpaper", true, {}, 1, ARGB_GREEN, 0xFF0F1317},
        {"game over glow", true, {}, 2, ARGB_GREEN, 0xFF004600},
        {"pause over the game", true, {screen_pause}, 0, 0xFF005A00, 0xFF06080D},
        {"load state over the game", true, {screen_load_state}, 0, 0xFF005A00, 0xFF06080D},
        {"box over the pause screen", true, {screen_pause, screen_message_box}, 0, 0xFF001E00, 0},
        {"display settings: their preview in place of the game", true, {screen_display}, 0, ARGB_GREEN, 0xFF0E1017},
        {"menu without a game", false, {screen_main_menu}, 0, 0xFF0B0C11, 0xFF0E1017},
        {"nothing", false, {}, 0, ARGB_BLACK, ARGB_BLACK},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        fe.running = c.running;
        fe.menu_active = 0;
        fe.menu.depth = 0;
        if (!c.menu.empty()) {
            fe.menu_active = 1;
            for (int32_t id : c.menu)
                fe.menu.ids[fe.menu.depth++] = id;
        }
        fe.settings.border = c.border;
        pass();
        EXPECT_TRUE(near(pixel(1120, 600), c.picture_right, 6)) << std::hex << pixel(1120, 600);
        if (c.left_margin) {
            EXPECT_TRUE(near(pixel(60, 380), c.left_margin, 6)) << std::hex << pixel(60, 380);
        }
    }
    // Under the pause screen the left 55 % darkens the picture further.
    show_menu({screen_pause});
    fe.running = 1;
    pass();
    EXPECT_LT(green(pixel(400, 380)), green(pixel(1000, 380)) - 20);
    // Without a game the menu's top strip is the accent over the gradient.
    fe.running = 0;
    pass();
    EXPECT_TRUE(near(pixel(640, 1), 0xFF3B7FD1, 8)) << std::hex << pixel(640, 1);
    EXPECT_FALSE(near(pixel(640, 4), 0xFF3B7FD1, 8));
}

TEST_F(FrameRender, WallpaperLinesAndGlowFollowingThePicture)
{
    start_game();
    fe.settings.border = 1;
    make_picture(ARGB_GREEN);
    pass();
    const int line = 2 * 760 / 7;
    EXPECT_NE(pixel(60, line), pixel(60, line + 2));
    EXPECT_EQ(pixel(60, line + 1), pixel(60, line + 2));

    fe.settings.border = 2;
    fe.settings.filter = 0;
    make_picture(0xFFFF0000);
    pass();
    EXPECT_TRUE(near(pixel(60, 380), 0xFF460000, 6)) << std::hex << pixel(60, 380);
    SDL_ScaleMode mode;
    SDL_GetTextureScaleMode(fe.picture_texture, &mode);
    EXPECT_EQ(mode, SDL_ScaleModeNearest);
    make_picture(0xFF0000FF);
    pass();
    EXPECT_TRUE(near(pixel(60, 380), 0xFF000050, 6)) << std::hex << pixel(60, 380);
}

TEST_F(FrameRender, LabelsAndToast)
{
    // Paused, no menu: "PAUSED" at the top centre over black.
    fe.paused = 1;
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 540, 30, 200, 50), 0);
    fe.paused = 0;
    std::strcpy(fe.movie_label, "REC movie.fem");
    pass();
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 540, 30, 200, 50), 0);
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 1000, 720, 256, 30), 0);
    fe.movie_label[0] = 0;

    ui_toast("Saved");
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 560, 680, 160, 40), 0);
    advance_ms(2000);
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 560, 680, 160, 40), 0);
    advance_ms(1);
    pass();
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 0, 1280, 760), 0);
    EXPECT_EQ(fe.fps_presents, 5);
}

TEST_F(FrameRender, EmptyStackResumesTheGameOrBringsBackTheMainMenu)
{
    show_menu({screen_message_box});
    fe.running = 0;
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_EQ(fe.menu_active, 1);
    ASSERT_EQ(fe.menu.depth, 1);
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);

    // A box opened over the running game alone returns to it when dismissed.
    start_game();
    fe.menu_active = 0;
    fe.menu.depth = 0;
    ui_error_box("The game stopped", "reason");
    pass();
    EXPECT_EQ(fe.menu_active, 1);
    EXPECT_TRUE(near(pixel(200, 191), 0xFFEC7858, 2)) << std::hex << pixel(200, 191);  // its bar
    push_click(5, 5);
    pass();
    EXPECT_EQ(fe.menu_active, 0);
    EXPECT_EQ(fe.menu.depth, 0);

    // With depth 0 the main menu is drawn and put back.
    show_menu({});
    fe.running = 0;
    pass();
    EXPECT_EQ(fe.menu.depth, 1);
}

TEST_F(FrameRender, OverlayTakesTheInputAndSkipsSomeScreensBelow)
{
    // The gadget list alone draws its rows left of where the box's panel stands.
    show_menu({screen_gadgets});
    pass();
    EXPECT_GT(pixels_unlike(pixel(20, 300), 40, 150, 140, 40), 0);

    for (int32_t below : {screen_player_controllers, screen_gadgets, screen_about}) {
        SCOPED_TRACE(below);
        show_menu({screen_message_box});
        pass();
        std::vector<uint32_t> alone;
        for (int y = 150; y < 190; y++)
            for (int x = 40; x < 180; x++)
                alone.push_back(pixel(x, y));
        show_menu({below, screen_message_box});
        fe.gadget_editing = -1;
        push_key(SDL_SCANCODE_RETURN);
        pass();
        std::vector<uint32_t> over;
        for (int y = 150; y < 190; y++)
            for (int x = 40; x < 180; x++)
                over.push_back(pixel(x, y));
        EXPECT_EQ(over, alone);
        // Only the box took the key.
        EXPECT_EQ(fe.menu.depth, 1);
        EXPECT_EQ(fe.menu.ids[0], below);
        EXPECT_EQ(fe.gadget_editing, -1);
    }
    // A confirmation over the pause screen keeps the pause screen on the stack.
    show_menu({screen_pause});
    ui_confirm_open(3, 0, "Restart?");
    const menu_input_state before = fe.menu_input;
    pass();
    EXPECT_EQ(fe.menu.depth, 2);
    EXPECT_EQ(fe.menu_input.pointer_x, before.pointer_x);
}

TEST_F(FrameRender, OverlayOverARealScreenDrawsItWithoutItsInput)
{
    start_game();
    make_picture(ARGB_GREEN);
    fe.capture_started = menu_clock_us;
    const auto frame = [&](std::initializer_list<int32_t> ids) {
        show_menu(ids);
        pass();
        std::vector<uint32_t> shot;
        for (int y = 0; y < 760; y++)
            for (int x = 0; x < 1280; x++)
                shot.push_back(pixel(x, y));
        return shot;
    };
    // The brightest pixel of a rectangle, and its green channel's offset.
    const auto brightest = [](const std::vector<uint32_t>& shot, int x0, int y0, int w, int h) {
        int best = y0 * 1280 + x0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                if (green(shot[y * 1280 + x]) > green(shot[best]))
                    best = y * 1280 + x;
        return best;
    };

    // Each overlay over a screen drawn below it: where the screen's first
    // row label stands, left of every panel, it shows through the dim.
    struct case_ {
        int32_t overlay, below;
    } const drawn[] = {
        {screen_confirm, screen_pause},
        {screen_message_box, screen_pause},
        {screen_capture, screen_controls},
        {screen_confirm, screen_display},
    };
    for (const case_& c : drawn) {
        SCOPED_TRACE(testing::Message() << c.overlay << " over " << c.below);
        const std::vector<uint32_t> below = frame({c.below});
        const std::vector<uint32_t> alone = frame({c.overlay});
        const std::vector<uint32_t> over = frame({c.below, c.overlay});
        const int label = brightest(below, 40, 150, 140, 40);
        EXPECT_GT(green(over[label]), green(alone[label]) + 20) << std::hex << over[label] << " " << alone[label];
        EXPECT_LT(green(over[label]), green(below[label]));  // dimmed
        EXPECT_EQ(fe.menu.depth, 2);
    }
    // Screens 5, 8 and 10 are not drawn below any overlay.
    for (int32_t overlay : {screen_confirm, screen_message_box, screen_capture}) {
        const std::vector<uint32_t> alone = frame({overlay});
        for (int32_t below : {screen_player_controllers, screen_gadgets, screen_about}) {
            SCOPED_TRACE(testing::Message() << overlay << " over " << below);
            EXPECT_TRUE(frame({below, overlay}) == alone);
            EXPECT_EQ(fe.menu.depth, 2);
        }
    }

    // Keys and the pointer go to the overlay alone: the pause screen's cursor
    // stays, and its Enter and Escape (resume) never act.
    struct input_case {
        const char* what;
        int32_t overlay;
        int32_t key;  // the key that closes the overlay
    } const inputs[] = {
        {"confirmation closed with Escape", screen_confirm, SDL_SCANCODE_ESCAPE},
        {"message box closed with Enter", screen_message_box, SDL_SCANCODE_RETURN},
        {"message box closed with Escape", screen_message_box, SDL_SCANCODE_ESCAPE},
    };
    for (const input_case& c : inputs) {
        SCOPED_TRACE(c.what);
        show_menu({screen_pause});
        fe.menu.cursor[screen_pause] = 2;
        pass();
        if (c.overlay == screen_confirm)
            ui_confirm_open(CONFIRM_RESTART, 0, "Restart?");
        else
            ui_error_box("Note", "text");
        push_key(SDL_SCANCODE_UP);
        push_key(SDL_SCANCODE_DOWN);
        push_key(SDL_SCANCODE_DOWN);
        push_motion(90, 167);  // over the pause screen's first row
        pass();
        EXPECT_EQ(fe.menu.cursor[screen_pause], 2);
        if (c.overlay == screen_confirm) {
            EXPECT_EQ(fe.menu.cursor[screen_confirm], 1);  // Up took Yes, Down gave No back
            push_key(SDL_SCANCODE_UP);
            pass();
            EXPECT_EQ(fe.menu.cursor[screen_confirm], 0);
        }
        ASSERT_EQ(fe.menu.depth, 2);
        push_key(c.key);
        pass();
        EXPECT_EQ(fe.menu_active, 1);
        ASSERT_EQ(fe.menu.depth, 1);
        EXPECT_EQ(fe.menu.ids[0], screen_pause);
        EXPECT_EQ(fe.menu.cursor[screen_pause], 2);
        pass();
        EXPECT_EQ(fe.menu.depth, 1);
        EXPECT_EQ(fe.menu.cursor[screen_pause], 2);
    }
}

class KeyCapture : public FrameRender {
protected:
    void capture(bool hotkey, int32_t index, int32_t column)
    {
        show_menu({screen_controls, screen_capture});
        fe.capture_hotkey = hotkey;
        fe.capture_index = index;
        fe.capture_column = column;
        fe.capture_started = menu_clock_us;
        for (input_binding& b : fe.input_bindings)
            b = {-1, -1, -1};
        for (input_binding& b : fe.hotkey_bindings)
            b = {-1, -1, -1};
    }
    input_binding& binding()
    {
        return fe.capture_hotkey ? fe.hotkey_bindings[fe.capture_index] : fe.input_bindings[fe.capture_index];
    }
};

TEST_F(KeyCapture, DecisionTable)
{
    enum kind { key, key_repeat, button, axis, click };
    struct case_ {
        const char* name;
        bool hotkey;
        int32_t index, column;
        kind event;
        int code, value;
        input_binding expected;
        bool ends;
    } const cases[] = {
        {"Escape for the menu hotkey's key", true, 0, 0, key, SDL_SCANCODE_ESCAPE, 0, {41, -1, -1}, true},
        {"Escape for its alternate key", true, 0, 1, key, SDL_SCANCODE_ESCAPE, 0, {-1, 41, -1}, true},
        {"Escape in its controller column", true, 0, 2, key, SDL_SCANCODE_ESCAPE, 0, {-1, -1, -1}, false},
        {"Escape cancels another hotkey", true, 1, 0, key, SDL_SCANCODE_ESCAPE, 0, {-1, -1, -1}, true},
        {"Escape cancels an input", false, 0, 1, key, SDL_SCANCODE_ESCAPE, 0, {-1, -1, -1}, true},
        {"a key", false, 2, 0, key, SDL_SCANCODE_A, 0, {4, -1, -1}, true},
        {"an alternate key", false, 2, 1, key, SDL_SCANCODE_A, 0, {-1, 4, -1}, true},
        {"a key in the controller column", false, 2, 2, key, SDL_SCANCODE_A, 0, {-1, -1, -1}, false},
        {"a key repeat", false, 2, 0, key_repeat, SDL_SCANCODE_A, 0, {-1, -1, -1}, false},
        {"a button", false, 1, 2, button, 3, 0, {-1, -1, 3}, true},
        {"a button in a key column", false, 1, 0, button, 3, 0, {-1, -1, -1}, false},
        {"axis 1 down", false, 1, 2, axis, 1, 24001, {-1, -1, 103}, true},
        {"axis 1 up", false, 1, 2, axis, 1, -24001, {-1, -1, 102}, true},
        {"axis 0 right", true, 4, 2, axis, 0, 32767, {-1, -1, 101}, true},
        {"exactly +24000", false, 1, 2, axis, 1, 24000, {-1, -1, -1}, false},
        {"exactly -24000", false, 1, 2, axis, 1, -24000, {-1, -1, -1}, false},
        {"an axis in a key column", false, 1, 1, axis, 1, 30000, {-1, -1, -1}, false},
        {"a click", false, 1, 0, click, 0, 0, {-1, -1, -1}, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capture(c.hotkey, c.index, c.column);
        switch (c.event) {
        case key: push_key(c.code); break;
        case key_repeat: push_key(c.code, true); break;
        case button: push_button(c.code); break;
        case axis: push_axis(c.code, c.value); break;
        case click: push_click(640, 380); break;
        }
        gather_input();
        const input_binding& b = binding();
        EXPECT_EQ(b.key, c.expected.key);
        EXPECT_EQ(b.alt_key, c.expected.alt_key);
        EXPECT_EQ(b.pad, c.expected.pad);
        EXPECT_EQ(fe.menu.depth, c.ends ? 1 : 2);
        EXPECT_EQ(fe.menu_input.accept + fe.menu_input.back + fe.menu_input.click, 0);
    }
}

TEST_F(KeyCapture, EndsUnchangedAfterFiveSecondsShowingZero)
{
    const auto waiting_line = [this] {
        std::vector<uint32_t> v;
        for (int y = 420; y < 450; y++)
            for (int x = 440; x < 840; x++)
                v.push_back(pixel(x, y));
        return v;
    };
    capture(false, 0, 0);
    advance_ms(3000);
    pass();
    const std::vector<uint32_t> two_seconds = waiting_line();
    advance_ms(1600);
    pass();
    EXPECT_EQ(fe.menu.depth, 2);
    const std::vector<uint32_t> zero = waiting_line();
    EXPECT_NE(zero, two_seconds);
    advance_ms(400);
    pass();
    EXPECT_EQ(fe.menu.depth, 1);
    EXPECT_EQ(waiting_line(), zero);
    EXPECT_EQ(fe.input_bindings[0].key, -1);
}

class Gadgets : public FrameRender {
protected:
    void SetUp() override
    {
        FrameRender::SetUp();
        start_game();
    }
    void only(int32_t index, int32_t anchor, int32_t size)
    {
        for (gadget_setting& g : fe.settings.gadgets)
            g = {};
        fe.settings.gadgets[index] = {1, anchor, size, 0, 0};
    }
};

TEST_F(Gadgets, PositionsNamesAndSizes)
{
    struct case_ {
        int32_t anchor;
        int32_t x, y;
        const char* name;
    } const cases[] = {
        {0, 16, 16, "Top left"},        {1, 1164, 16, "Top right"},  {2, 16, 694, "Bottom left"},
        {3, 1164, 694, "Bottom right"}, {4, 590, 16, "Top centre"},  {5, 590, 694, "Bottom centre"},
        {7, 1164, 16, "Top right"},     {-1, 0, 0, "Top left"},      {-7, 0, 0, "Top left"},
        {-6, 16, 16, "Top left"},       {INT_MIN, 0, 0, "Top left"}, {INT_MAX, 1164, 16, "Top right"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.anchor);
        const gadget_point p = gadget_position(c.anchor, 0, 0, 100, 50, 1280, 760);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_STREQ(gadget_anchor_name(c.anchor), c.name);
    }
    fe.ui_scale = 150;
    EXPECT_EQ(gadget_position(1, 0, 0, 100, 50, 1280, 760).x - gadget_position(1, -8, 0, 100, 50, 1280, 760).x, 12);
    const gadget_point far = gadget_position(0, INT_MAX, INT_MIN, 100, 50, 1280, 760);
    EXPECT_GT(far.x, 1280);
    EXPECT_LT(far.y, 0);

    fe.ui_scale = 100;
    struct size_case {
        int32_t size, pixels;
        const char* name;
    } const sizes[] = {{0, 18, "Small"}, {1, 24, "Medium"}, {2, 34, "Large"},
                       {7, 34, "Large"}, {-1, 34, "Large"}, {INT_MIN, 34, "Large"}};
    for (const size_case& c : sizes) {
        EXPECT_EQ(gadget_text_size(c.size), c.pixels) << c.size;
        EXPECT_STREQ(gadget_size_name(c.size), c.name);
    }
}

TEST_F(Gadgets, InputDisplayRowsAndCells)
{
    // Player 1 has ten inputs, player 2 two, one belongs to no player.
    std::vector<input_def> inputs;
    for (int i = 0; i < 13; i++)
        inputs.push_back(input_def{"in", "In", i < 10 ? 1 : i < 12 ? 2 : 0, 1u << i, -1, -1, -1, 0});
    fe.working_adapter.inputs = inputs.data();
    fe.working_adapter.input_count = int32_t(inputs.size());
    only(2, 0, 0);  // g 18, p 6: rows 24 apart from y 22, cells 24 apart from x 52
    const uint32_t idle = 0xFF323642;
    struct case_ {
        int32_t players, rows;
    } const cases[] = {{5, 4}, {0, 2}, {1, 1}, {2, 2}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.players);
        fe.working_adapter.players = c.players;
        fe.input_word = 0x1;
        pass();
        const int h = 6 + c.rows * 24;
        EXPECT_NE(pixel(40, 16 + h - 2), ARGB_BLACK);
        EXPECT_EQ(pixel(40, 16 + h + 1), ARGB_BLACK);
    }
    fe.working_adapter.players = 2;
    fe.input_word = 0xFFFFFFFE;
    pass();
    const auto cell = [this](int row, int k) { return pixel(52 + k * 24 + 9, 22 + row * 24 + 6); };
    EXPECT_TRUE(near(cell(0, 0), idle, 2)) << std::hex << cell(0, 0);
    for (int k = 1; k < 8; k++)
        EXPECT_TRUE(near(cell(0, k), ARGB_AZURE, 2)) << k;
    EXPECT_FALSE(near(cell(0, 8), ARGB_AZURE, 30));
    EXPECT_FALSE(near(cell(0, 8), idle, 2));
    EXPECT_TRUE(near(cell(1, 0), ARGB_AZURE, 2));
    EXPECT_TRUE(near(cell(1, 1), ARGB_AZURE, 2));
    EXPECT_FALSE(near(cell(1, 2), ARGB_AZURE, 30));  // the player-0 input is not shown
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

bool gadget_silent(char*, size_t) { return false; }
bool gadget_unterminated(char* out, size_t size)
{
    std::memset(out, 'x', size);
    return true;
}

TEST_F(Gadgets, TextGadgetsAndTheirCallbacks)
{
    const gadget_def defs[] = {{"silent", "Silent", gadget_silent}, {"long", "Long", gadget_unterminated}};
    fe.working_adapter.gadgets = defs;
    fe.working_adapter.gadget_count = 2;
    only(3, 0, 1);
    pass();
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 0, 1280, 760), 0);
    only(4, 0, 0);
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 16, 16, 400, 20), 0);

    only(0, 3, 2);  // the frame rate at the bottom right
    fe.game_fps = 60.0;
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 1000, 600, 264, 144), 0);
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 0, 1000, 760), 0);

    // Not while the menu is shown: the corner is as without the gadget.
    show_menu({screen_pause});
    fe.settings.border = 0;
    const auto corner = [this] {
        std::vector<uint32_t> pixels;
        for (int y = 600; y < 744; y++)
            for (int x = 1000; x < 1264; x++)
                pixels.push_back(pixel(x, y));
        return pixels;
    };
    fe.settings.gadgets[0].enabled = 0;
    pass();
    const std::vector<uint32_t> without = corner();
    fe.settings.gadgets[0].enabled = 1;
    pass();
    EXPECT_EQ(corner(), without);
}

// Pixels of a rectangle of the canvas, row after row.
std::vector<uint32_t> region(software_canvas& c, const SDL_Rect& r)
{
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++)
            out.push_back(c.pixel(x, y));
    return out;
}

TEST_F(Gadgets, SharingAnAnchorStacksThem)
{
    struct case_ {
        int32_t anchor;
        bool upwards;
    } const cases[] = {{0, false}, {1, false}, {4, false}, {-1, false}, {2, true}, {3, true}, {5, true}, {9, true}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.anchor);
        only(0, c.anchor, 1);
        fe.settings.gadgets[1] = {1, c.anchor, 2, 0, 0};           // a larger one after it
        fe.settings.gadgets[2] = {1, c.upwards ? 0 : 3, 0, 0, 0};  // on the other side, alone
        pass();
        ASSERT_EQ(fe.taken.count, 3);
        const SDL_Rect first = fe.taken.area[0], second = fe.taken.area[1];
        if (c.upwards)
            EXPECT_EQ(second.y + second.h + 8, first.y);
        else
            EXPECT_EQ(second.y, first.y + first.h + 8);
        EXPECT_FALSE(SDL_HasIntersection(&first, &second));
        EXPECT_GT(pixels_unlike(ARGB_BLACK, second.x, second.y, second.w, second.h), second.w * second.h / 2);
        // The first is drawn as when it stands alone.
        const std::vector<uint32_t> stacked = region(*this, first);
        only(0, c.anchor, 1);
        pass();
        EXPECT_TRUE(region(*this, first) == stacked);
    }
}

TEST_F(Gadgets, LabelsAndTheToastKeepClearOfGadgetsAndTheFooter)
{
    struct case_ {
        const char* name;
        int32_t gadget_anchor;  // -99: none, the main menu's footer instead
        std::function<void()> show, hide;
    } const cases[] = {
        {"rewind label", 0, [] { fe.rewinding = 1; }, [] { fe.rewinding = 0; }},
        {"paused label", 4, [] { fe.paused = 1; }, [] { fe.paused = 0; }},
        {"movie label", 3, [] { std::strcpy(fe.movie_label, "REC movie.femv"); }, [] { fe.movie_label[0] = 0; }},
        {"toast over a bottom gadget", 5, [] { ui_toast("Saved to slot 3"); }, [] { fe.toast_text[0] = 0; }},
        {"toast over the footer", -99, [] { ui_toast("Saved to slot 3"); }, [] { fe.toast_text[0] = 0; }},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gadget_anchor == -99) {
            fe.running = 0;
            show_menu({screen_main_menu});
        } else {
            start_game();
            fe.menu_active = 0;
            only(1, c.gadget_anchor, 2);
            fe.settings.gadgets[0] = {1, c.gadget_anchor, 1, 0, 0};
        }
        c.hide();
        pass();
        ASSERT_GE(fe.taken.count, 1);
        std::vector<std::vector<uint32_t>> without;
        for (int32_t i = 0; i < fe.taken.count; i++)
            without.push_back(region(*this, fe.taken.area[i]));
        const std::vector<uint32_t> blank = region(*this, {0, 0, 1280, 760});
        c.show();
        pass();
        const std::vector<uint32_t> shown = region(*this, {0, 0, 1280, 760});
        size_t changed = 0;
        for (size_t i = 0; i < shown.size(); i++)
            changed += shown[i] != blank[i];
        EXPECT_GT(changed, 100u) << "drawn";
        for (int32_t i = 0; i < fe.taken.count; i++)
            EXPECT_TRUE(region(*this, fe.taken.area[i]) == without[size_t(i)]) << "area " << i << " untouched";
        c.hide();
    }
    fe.menu_active = 0;
}

TEST_F(Gadgets, ToastWiderThanTheWindowKeepsItsStartAndEnd)
{
    const std::string folder = "/home/player/" + std::string(70, 'd') + "/states/test_a-1234ABCD";
    ui_toast("Save failed: cannot write %s/slot03.fest", folder.c_str());
    EXPECT_TRUE(logged("Save failed: cannot write " + folder + "/slot03.fest"));
    ASSERT_GT(ui_text_width(fe.toast_text, 22), 1280);
    pass();
    // Nothing reaches the window's edges, and the box has room around it.
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 600, 16, 160), 0);
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 1264, 600, 16, 160), 0);
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 16, 600, 1248, 160), 1000);
}

TEST(ShortenMiddle, KeepsTheStartAndTheEnd)
{
    struct case_ {
        const char* text;
        int32_t width;
    } const cases[] = {
        {"Saved to slot 3", 1000},  // fits: unchanged
        {"Save failed: cannot write /home/player/games/states/tormek-3E08E444/slot03.fest", 400},
        {"Cannot open /srv/\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9/x.zip",
         150},
        {"abcdefghijklmnopqrstuvwxyz", 0},  // no room at all: "..."
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string original = c.text;
        char text[200];
        std::snprintf(text, sizeof text, "%s", c.text);
        ui_shorten_middle(text, sizeof text, c.width, 22);
        const std::string got = text;
        if (ui_text_width(c.text, 22) <= c.width) {
            EXPECT_EQ(got, original);
            continue;
        }
        const size_t cut = got.find("...");
        ASSERT_NE(cut, std::string::npos) << got;
        const std::string head = got.substr(0, cut), tail = got.substr(cut + 3);
        EXPECT_EQ(original.rfind(head, 0), 0u) << got;
        EXPECT_EQ(original.substr(original.size() - tail.size()), tail) << got;
        EXPECT_LE(std::max(head.size(), tail.size()) - std::min(head.size(), tail.size()), 2u) << got << ": even";
        if (c.width > 0) {
            EXPECT_LE(ui_text_width(text, 22), c.width) << got;
            EXPECT_GT(ui_text_width(text, 22), c.width - 30) << got << ": as much kept as fits";
        }
        // No character is split: the cut is at character boundaries.
        for (const std::string& side : {head, tail})
            if (!side.empty()) {
                EXPECT_NE(uint8_t(side.front()) & 0xC0, 0x80) << got;
                EXPECT_NE(uint8_t(side.back()) & 0xE0, 0xC0) << got;
            }
    }
}

TEST_F(Gadgets, OutOfRangePlacementsDrawSafely)
{
    const int32_t extremes[] = {INT_MIN, -401, -1, 0, 7, 400, INT_MAX};
    for (int i = 0; i < GADGET_SETTING_COUNT; i++) {
        gadget_setting& g = fe.settings.gadgets[i];
        g = {1, extremes[i % 7], extremes[(i + 2) % 7], extremes[(i + 4) % 7], extremes[(i + 5) % 7]};
    }
    fe.working_adapter.players = INT_MAX;
    pass();
    fe.working_adapter.players = INT_MIN;
    fe.working_adapter.gadget_count = 99;  // never past the adapter's eight
    fe.working_adapter.gadget_count = 2;
    pass();
}

TEST_F(Gadgets, EditorStepsWrapsAndClamps)
{
    fe.running = 0;
    show_menu({screen_gadgets, screen_gadget_editor});
    fe.gadget_editing = 1;
    gadget_setting& g = fe.settings.gadgets[1];
    using flag = int32_t menu_input_state::*;
    const flag left = &menu_input_state::left, right = &menu_input_state::right, accept = &menu_input_state::accept;
    struct case_ {
        const char* name;
        int item;
        flag action;
        gadget_setting before, after;
    } const cases[] = {
        {"enabled toggles", 0, accept, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
        {"enabled by right", 0, right, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"position wraps left", 1, left, {0, 0, 0, 0, 0}, {0, 5, 0, 0, 0}},
        {"position wraps on", 1, accept, {0, 5, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"position from 7", 1, right, {0, 7, 0, 0, 0}, {0, 2, 0, 0, 0}},
        {"position from the largest", 1, right, {0, INT_MAX, 0, 0, 0}, {0, 2, 0, 0, 0}},
        {"position from -1", 1, left, {0, -1, 0, 0, 0}, {0, 4, 0, 0, 0}},
        {"size wraps on", 2, accept, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 0}},
        {"size wraps left", 2, left, {0, 0, 0, 0, 0}, {0, 0, 2, 0, 0}},
        {"size from 9", 2, right, {0, 0, 9, 0, 0}, {0, 0, 1, 0, 0}},
        {"offset x steps", 3, accept, {0, 0, 0, -4, 0}, {0, 0, 0, 4, 0}},
        {"offset x left", 3, left, {0, 0, 0, 0, 0}, {0, 0, 0, -8, 0}},
        {"offset x clamps", 3, right, {0, 0, 0, 396, 0}, {0, 0, 0, 400, 0}},
        {"offset x from the largest", 3, right, {0, 0, 0, INT_MAX, 0}, {0, 0, 0, 400, 0}},
        {"offset y clamps", 4, accept, {0, 0, 0, 0, 296}, {0, 0, 0, 0, 300}},
        {"offset y from the smallest", 4, left, {0, 0, 0, 0, INT_MIN}, {0, 0, 0, 0, -300}},
        {"any change clamps both", 0, accept, {0, 0, 0, 999, -999}, {1, 0, 0, 400, -300}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        g = c.before;
        fe.menu.cursor[screen_gadget_editor] = c.item;
        fe.menu_input = menu_input_state{};
        fe.menu_input.*c.action = 1;
        menu_screen_gadget_editor();
        EXPECT_EQ(g.enabled, c.after.enabled);
        EXPECT_EQ(g.anchor, c.after.anchor);
        EXPECT_EQ(g.size, c.after.size);
        EXPECT_EQ(g.offset_x, c.after.offset_x);
        EXPECT_EQ(g.offset_y, c.after.offset_y);
    }
    // An index past the gadgets closes the editor.
    fe.gadget_editing = 99;
    fe.menu_input = menu_input_state{};
    menu_screen_gadget_editor();
    EXPECT_EQ(menu_top(), screen_gadgets);
}

TEST_F(Gadgets, ListTogglesAndOpensTheEditor)
{
    fe.running = 0;
    show_menu({screen_gadgets});
    fe.settings.gadgets[2] = {0, 3, 0, 0, 0};
    fe.menu.cursor[screen_gadgets] = 2;
    push_key(SDL_SCANCODE_LEFT);
    pass();
    EXPECT_EQ(fe.settings.gadgets[2].enabled, 1);
    EXPECT_STREQ(fe.layout.item_description, "Shows the inputs sent to the board each frame.");
    push_key(SDL_SCANCODE_RETURN);
    pass();
    EXPECT_EQ(menu_top(), screen_gadget_editor);
    EXPECT_EQ(fe.gadget_editing, 2);
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(menu_top(), screen_gadgets);
}

TEST_F(Gadgets, BackWritesTheSettingsOnce)
{
    fe.running = 0;
    std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", at("settings.ini").c_str());
    show_menu({screen_gadgets, screen_gadget_editor});
    fe.gadget_editing = 1;
    fe.menu.cursor[screen_gadget_editor] = 1;
    push_key(SDL_SCANCODE_RIGHT);
    pass();
    EXPECT_FALSE(exists(at("settings.ini")));
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(menu_top(), screen_gadgets);
    ASSERT_TRUE(exists(at("settings.ini")));
    EXPECT_NE(read_text(at("settings.ini")).find("[gadgets]"), std::string::npos);
    std::remove(at("settings.ini").c_str());
    pass();
    EXPECT_FALSE(exists(at("settings.ini")));
    push_key(SDL_SCANCODE_BACKSPACE);
    pass();
    EXPECT_TRUE(exists(at("settings.ini")));
    EXPECT_EQ(fe.menu.depth, 1);  // the main menu put back
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
}

TEST_F(FrameRender, StrayScreenIdsAndRequestsDrawNothingAndReadNothingPast)
{
    for (int32_t id : {-1, 20, 999, INT_MIN}) {
        SCOPED_TRACE(id);
        show_menu({screen_display, id});
        clear(0xFF123456);
        pass();
        EXPECT_EQ(fe.menu.depth, 2);
        fe.menu_input = menu_input_state{};
        fe.menu_input.down = 1;
        menu_page_header("Stray", nullptr);
        menu_item_value("one", "1", nullptr, nullptr);
        menu_item_value("two", "2", nullptr, nullptr);
        menu_footer();
    }
    show_menu({screen_controls, screen_capture});
    fe.capture_hotkey = 1;
    fe.capture_index = 999;
    pass();
    push_key(SDL_SCANCODE_A);
    pass();
    EXPECT_EQ(fe.menu.depth, 1);
    show_menu({screen_controls, screen_capture});
    fe.capture_hotkey = 0;
    fe.capture_index = -5;
    pass();
}

}  // namespace
