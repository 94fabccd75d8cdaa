// fe_render by state, the overlays and the empty-stack rule, the message
// box and the key capture, with pixel probes at 1280 x 760.
#include "frame_render_fixture.h"

namespace {

// Each case draws one frame and probes two points: one inside the picture and one in the margin
// beside it. A 4:3 picture 760 high is 1013 wide, which leaves 133 on either side, so x 60 lies in
// the margin and x 1120 in the picture.
TEST_F(FrameRender, BackgroundAndPictureByState)
{
    make_picture(ARGB_GREEN);
    struct case_ {
        const char* name;
        bool running;
        std::vector<int32_t> menu;  // empty: no menu shown
        int32_t border;
        // The green values show how often the picture is dimmed: 255 undimmed, 0x5A = 90 under one
        // menu screen, 0x1E = 30 when the message box dims the pause screen once more.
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
        // All cases share one fe, so running, the menu stack and the border are set afresh here;
        // otherwise a stack left by the case before would decide what is drawn.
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
        // A left_margin of 0 means the margin is not probed, as in the case with the box over the
        // pause screen.
        if (c.left_margin) {
            EXPECT_TRUE(near(pixel(60, 380), c.left_margin, 6)) << std::hex << pixel(60, 380);
        }
    }
    // Under the pause screen the left 55 % darkens the picture further.
    show_menu({screen_pause});
    // The loop's last case left running at 0. It has to be set again, or the pause screen would
    // stand over the menu background instead of the picture.
    fe.running = 1;
    pass();
    // 55 % of 1280 is 704, so x 400 lies in the darker part and x 1000 outside it, both within the
    // picture and on the same row.
    EXPECT_LT(green(pixel(400, 380)), green(pixel(1000, 380)) - 20);
    // Without a game the menu's top strip is the accent over the gradient.
    fe.running = 0;
    pass();
    // Row 1 is inside the strip and row 4 already below it, which bounds the strip's height as
    // well as its colour.
    EXPECT_TRUE(near(pixel(640, 1), 0xFF3B7FD1, 8)) << std::hex << pixel(640, 1);
    EXPECT_FALSE(near(pixel(640, 4), 0xFF3B7FD1, 8));
}

// Border 1 is the wallpaper with its fine lines, border 2 a glow that takes its colour from the
// picture. Both are probed at x 60, left of the picture.
TEST_F(FrameRender, WallpaperLinesAndGlowFollowingThePicture)
{
    start_game();
    fe.settings.border = 1;
    make_picture(ARGB_GREEN);
    pass();
    // 2 * 760 / 7 is 217 in whole numbers. Row 217 must differ from row 219 while row 218 equals
    // it, so the line is one pixel high.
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
    // With filter 0 the pass has to leave the picture's texture on nearest scaling, which keeps
    // its pixels sharp.
    EXPECT_EQ(mode, SDL_ScaleModeNearest);
    // The same texture gets new pixels, and a single pass must turn the margin from red to blue. A
    // glow kept from the earlier picture would fail here.
    make_picture(0xFF0000FF);
    pass();
    EXPECT_TRUE(near(pixel(60, 380), 0xFF000050, 6)) << std::hex << pixel(60, 380);
}

// No game runs and no menu is shown, so the canvas is black and each pixel that differs belongs to
// a label or to the toast. Each label is cleared before the next one is tested.
TEST_F(FrameRender, LabelsAndToast)
{
    // Paused, no menu: "PAUSED" at the top centre over black.
    fe.paused = 1;
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 540, 30, 200, 50), 0);
    fe.paused = 0;
    std::strcpy(fe.movie_label, "REC movie.fem");
    pass();
    // The area of the paused label must be black again: a label is drawn from the current state in
    // each pass and leaves nothing behind.
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 540, 30, 200, 50), 0);
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 1000, 720, 256, 30), 0);
    fe.movie_label[0] = 0;

    ui_toast("Saved");
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 560, 680, 160, 40), 0);
    // The toast's time limit is inclusive. It is still drawn 2000 ms after it was opened and gone
    // at 2001 ms.
    advance_ms(2000);
    pass();
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 560, 680, 160, 40), 0);
    advance_ms(1);
    pass();
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 0, 1280, 760), 0);
    // The test made five passes, and each counts as one present, whether or not anything was
    // drawn.
    EXPECT_EQ(fe.fps_presents, 5);
}

// When the last screen leaves the stack, fe.running decides what follows: with a game the menu
// closes, without one the main menu takes the empty place.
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
    // ui_error_box has to open the menu by itself: menu_active and the depth were set to 0 just
    // above, and the pass afterwards finds the menu active.
    ui_error_box("The game stopped", "reason");
    pass();
    EXPECT_EQ(fe.menu_active, 1);
    EXPECT_TRUE(near(pixel(200, 191), 0xFFEC7858, 2)) << std::hex << pixel(200, 191);  // its bar
    // A click in the window's corner, away from the box, is enough to dismiss it. As a game is
    // running, the emptied stack closes the menu.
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

// Compares the area where a screen's first rows would stand, once with the box alone and once with
// the box over another screen. Equal pixels mean that the screen below was left out.
TEST_F(FrameRender, OverlayTakesTheInputAndSkipsSomeScreensBelow)
{
    // The gadget list alone draws its rows left of where the box's panel stands.
    show_menu({screen_gadgets});
    pass();
    // Guards the comparison below. If the gadget list drew nothing in this rectangle, equal pixels
    // would prove nothing about its being skipped.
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
        // Enter on the gadget list would open the editor and store the row's index here, so a
        // value still at -1 shows that the key did not get through.
        fe.gadget_editing = -1;
        push_key(SDL_SCANCODE_RETURN);
        pass();
        std::vector<uint32_t> over;
        for (int y = 150; y < 190; y++)
            for (int x = 40; x < 180; x++)
                over.push_back(pixel(x, y));
        // The pass that takes the key still draws the box, so its pixels can be compared although
        // the box has left the stack by now.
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
    // Keeping the input from the screen below must not alter fe.menu_input for good, so the
    // pointer reads the same after the pass as before it.
    EXPECT_EQ(fe.menu_input.pointer_x, before.pointer_x);
}

TEST_F(FrameRender, OverlayOverARealScreenDrawsItWithoutItsInput)
{
    start_game();
    make_picture(ARGB_GREEN);
    // The capture screen ends five seconds after this time. Starting it now keeps the screen open
    // for all the frames taken below.
    fe.capture_started = menu_clock_us;
    // Sets the stack, draws one frame and copies the whole canvas row by row, so the pixel at (x,
    // y) has the offset y * 1280 + x in each shot.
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
        // The label is located in the shot of the lower screen alone, and the same offset is then
        // read in the other two shots. Brighter than the overlay alone proves the screen is drawn;
        // darker than the screen alone proves it is dimmed.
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
            // Here the whole canvas is compared, not just the label area, so the lower screen may
            // not change a single pixel.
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
        // Row 2 is away from the first row, over which the pointer moves below, so a hover that
        // reached the pause screen can show up as a changed cursor.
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
            // Moves the confirmation to Yes to show that the overlay does react to keys. Escape
            // then has to close it from that row too, with the pause screen left as it was.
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
        // A second pass without new input catches a key that reaches the pause screen one frame
        // late: a leftover Escape would resume the game and empty the stack.
        pass();
        EXPECT_EQ(fe.menu.depth, 1);
        EXPECT_EQ(fe.menu.cursor[screen_pause], 2);
    }
}

class KeyCapture : public FrameRender {
protected:
    // Opens the capture screen over the controls screen for one table, row and column. Every
    // binding is set to -1 first, so anything the capture stores stands out, and the time limit
    // starts now.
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
    // The entry being captured, as a reference into fe. The index is used unchecked, so it must
    // lie within the table that capture_hotkey selects.
    input_binding& binding()
    {
        return fe.capture_hotkey ? fe.hotkey_bindings[fe.capture_index] : fe.input_bindings[fe.capture_index];
    }
};

// Column 0 is the key, 1 the alternate key and 2 the controller. An event of the wrong sort for
// its column stores nothing and leaves the capture waiting. Escape cancels, except for hotkey 0,
// where the key columns store it and the controller column ignores it.
TEST_F(KeyCapture, DecisionTable)
{
    enum kind { key, key_repeat, button, axis, click };
    struct case_ {
        const char* name;
        bool hotkey;
        int32_t index, column;
        kind event;
        // code is the scancode, button or axis number, and value the axis position. A stored axis
        // reads 100 + 2 x axis, plus 1 for the positive direction: axis 1 down gives 103, axis 1
        // up 102. The position must go beyond 24000 either way.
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
        // Input is gathered without drawing a frame, so storing the binding and closing the screen
        // have to happen in this step.
        gather_input();
        const input_binding& b = binding();
        EXPECT_EQ(b.key, c.expected.key);
        EXPECT_EQ(b.alt_key, c.expected.alt_key);
        EXPECT_EQ(b.pad, c.expected.pad);
        EXPECT_EQ(fe.menu.depth, c.ends ? 1 : 2);
        // The event belongs to the capture alone. If Escape also counted as back, or a key as
        // accept, the controls screen beneath would act on it.
        EXPECT_EQ(fe.menu_input.accept + fe.menu_input.back + fe.menu_input.click, 0);
    }
}

// The line shows the whole seconds left: 2 after 3000 ms, and 0 after 4600 ms, when 400 ms remain.
// At 5000 ms the capture closes by itself.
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
    // The pass that closes the capture still draws its line, which must stay at zero and not show
    // a negative number.
    EXPECT_EQ(waiting_line(), zero);
    EXPECT_EQ(fe.input_bindings[0].key, -1);
}

// Screen ids and capture indices from outside their tables must not be used to reach into an
// array. Where no expectation follows a call, the call just has to return.
TEST_F(FrameRender, StrayScreenIdsAndRequestsDrawNothingAndReadNothingPast)
{
    for (int32_t id : {-1, 20, 999, INT_MIN}) {
        SCOPED_TRACE(id);
        show_menu({screen_display, id});
        clear(0xFF123456);
        pass();
        // An unknown id stays on the stack; the pass neither removes it nor puts the main menu in
        // its place.
        EXPECT_EQ(fe.menu.depth, 2);
        fe.menu_input = menu_input_state{};
        // With Down pressed, the page has to move a cursor, although the screen on top is one for
        // which no cursor is kept.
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
    // A key ends the capture even when its index matches no hotkey, so the user is not held on a
    // screen that has nothing to bind.
    EXPECT_EQ(fe.menu.depth, 1);
    show_menu({screen_controls, screen_capture});
    fe.capture_hotkey = 0;
    // The negative index is tried on the input table, as the large one was on the hotkeys, and
    // here just the drawing has to cope with it.
    fe.capture_index = -5;
    pass();
}

}  // namespace
