// The gadgets over the running game, their list and editor screens, with
// pixel probes at 1280 x 760.
#include "frame_render_fixture.h"

namespace {

// The game is marked as running in each test, since gadgets are drawn over a game. No picture is
// made, so with border 0 whatever no gadget covers stays black and can be counted.
class Gadgets : public FrameRender {
protected:
    void SetUp() override
    {
        FrameRender::SetUp();
        start_game();
    }
    // Clears every gadget and enables one, in the field order enabled, anchor, size, offset x,
    // offset y. Index 0 is the frame rate, 2 the input display, and from 3 on come the adapter's
    // own gadgets.
    void only(int32_t index, int32_t anchor, int32_t size)
    {
        for (gadget_setting& g : fe.settings.gadgets)
            g = {};
        fe.settings.gadgets[index] = {1, anchor, size, 0, 0};
    }
};

// A 100 x 50 gadget stands 16 pixels from the edges: 1280 - 100 - 16 = 1164 and 760 - 50 - 16 =
// 694, or centred at (1280 - 100) / 2 = 590. Anchors are taken modulo 6, so 7 acts as 1. A
// negative remainder gives the corner 0, 0 without the margin, while -6 leaves 0 and keeps it.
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
    // Offsets grow with the interface scale: 8 at 150 % is 12 pixels. The difference of two
    // positions is used so that the scaled margin drops out.
    EXPECT_EQ(gadget_position(1, 0, 0, 100, 50, 1280, 760).x - gadget_position(1, -8, 0, 100, 50, 1280, 760).x, 12);
    // The largest offsets must push the gadget out on the side their sign names. Arithmetic that
    // wrapped around would bring it back on the opposite side.
    const gadget_point far = gadget_position(0, INT_MAX, INT_MIN, 100, 50, 1280, 760);
    EXPECT_GT(far.x, 1280);
    EXPECT_LT(far.y, 0);

    fe.ui_scale = 100;
    // Sizes do not wrap as anchors do: whatever is neither 0 nor 1 counts as Large, negative
    // numbers included.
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
    // Set after the vector is complete, because adding an element may move its storage and leave
    // this pointer dangling. The vector has to outlive each pass below.
    fe.working_adapter.inputs = inputs.data();
    fe.working_adapter.input_count = int32_t(inputs.size());
    only(2, 0, 0);  // g 18, p 6: rows 24 apart from y 22, cells 24 apart from x 52
    const uint32_t idle = 0xFF323642;
    struct case_ {
        // Player counts outside 1 to 4 are brought into range: 5 gives four rows and 0 gives two.
        int32_t players, rows;
    } const cases[] = {{5, 4}, {0, 2}, {1, 1}, {2, 2}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.players);
        fe.working_adapter.players = c.players;
        fe.input_word = 0x1;
        pass();
        // The box is one gap of 6 plus 24 for each row. With two rows it is 54 high and ends at y
        // 70, so y 68 is inside and y 71 is black again.
        const int h = 6 + c.rows * 24;
        EXPECT_NE(pixel(40, 16 + h - 2), ARGB_BLACK);
        EXPECT_EQ(pixel(40, 16 + h + 1), ARGB_BLACK);
    }
    fe.working_adapter.players = 2;
    // Bit 0 is clear and all others are set, so the first cell alone must look idle while every
    // other cell is lit.
    fe.input_word = 0xFFFFFFFE;
    pass();
    // Gives a point inside the cell of row and column k, past its left and upper edge, so that the
    // fill is probed and not the gap between cells.
    const auto cell = [this](int row, int k) { return pixel(52 + k * 24 + 9, 22 + row * 24 + 6); };
    EXPECT_TRUE(near(cell(0, 0), idle, 2)) << std::hex << cell(0, 0);
    for (int k = 1; k < 8; k++)
        EXPECT_TRUE(near(cell(0, k), ARGB_AZURE, 2)) << k;
    // Player 1 has ten inputs but gets eight cells. Where the ninth would be, neither the lit nor
    // the idle colour may appear.
    EXPECT_FALSE(near(cell(0, 8), ARGB_AZURE, 30));
    EXPECT_FALSE(near(cell(0, 8), idle, 2));
    EXPECT_TRUE(near(cell(1, 0), ARGB_AZURE, 2));
    EXPECT_TRUE(near(cell(1, 1), ARGB_AZURE, 2));
    EXPECT_FALSE(near(cell(1, 2), ARGB_AZURE, 30));  // the player-0 input is not shown
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Returning false means there is nothing to show, and then not even an empty box may be drawn.
bool gadget_silent(char*, size_t) { return false; }
// Fills the whole buffer and leaves no room for a terminating zero, so the caller has to end the
// text itself before it measures or draws it.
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
    // Index 3 is the adapter's first gadget, the silent one; index 4 further down is the one
    // without a terminator.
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
    // The menu draws in this corner too, so black cannot serve as the reference. The corner is
    // compared with itself instead, once with the gadget disabled and once enabled.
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

// Gadgets on one anchor are placed in index order, 8 pixels apart, downwards from the top anchors
// and upwards from the bottom ones. fe.taken lists the areas a pass has used, in the order they
// were taken.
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
        // The third gadget stands at the opposite edge, to show that gadgets on another anchor do
        // not shift the stack.
        fe.settings.gadgets[2] = {1, c.upwards ? 0 : 3, 0, 0, 0};  // on the other side, alone
        pass();
        ASSERT_EQ(fe.taken.count, 3);
        // Copies, not references: the pass further down fills fe.taken anew with one gadget, and
        // the first rectangle is still needed after it.
        const SDL_Rect first = fe.taken.area[0], second = fe.taken.area[1];
        if (c.upwards)
            EXPECT_EQ(second.y + second.h + 8, first.y);
        else
            EXPECT_EQ(second.y, first.y + first.h + 8);
        EXPECT_FALSE(SDL_HasIntersection(&first, &second));
        // More than half of the second area has to be drawn on, so the area reported is one that
        // the gadget really fills.
        EXPECT_GT(pixels_unlike(ARGB_BLACK, second.x, second.y, second.w, second.h), second.w * second.h / 2);
        // The first is drawn as when it stands alone.
        const std::vector<uint32_t> stacked = region(*this, first);
        only(0, c.anchor, 1);
        pass();
        EXPECT_TRUE(region(*this, first) == stacked);
    }
}

// Each case draws the same frame without and with the label or toast. The new element has to
// appear somewhere, while the areas taken before it keep their exact pixels.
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
            // Two gadgets share the anchor, so the label has to clear the whole stack and not just
            // the first gadget.
            fe.settings.gadgets[0] = {1, c.gadget_anchor, 1, 0, 0};
        }
        c.hide();
        pass();
        ASSERT_GE(fe.taken.count, 1);
        std::vector<std::vector<uint32_t>> without;
        // The pixels are saved now because the next pass overwrites both the canvas and fe.taken.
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
        ASSERT_GE(size_t(fe.taken.count), without.size());  // a label takes its own area as well
        // A label's own area is added behind those of the gadgets or the footer, so the first
        // entries still match the ones saved before.
        for (size_t i = 0; i < without.size(); i++)
            EXPECT_TRUE(region(*this, fe.taken.area[i]) == without[i]) << "area " << i << " untouched";
        c.hide();
    }
    fe.menu_active = 0;
}

// The movie's label and the input display at the bottom, and a toast wide
// enough to reach over both: it stands above them, leaving them untouched.
TEST_F(Gadgets, ToastKeepsClearOfTheMovieLabelAndTheInputDisplay)
{
    fe.menu_active = 0;
    only(2, 5, 1);  // the input display, bottom centre
    std::strcpy(fe.movie_label, "REC movie.femv");
    pass();
    ASSERT_EQ(fe.taken.count, 2);  // the gadget, then the label
    const SDL_Rect gadget = fe.taken.area[0], label = fe.taken.area[1];
    // A centred toast of more than 1100 pixels reaches from x 90 or less to x 1190 or more. It
    // would therefore cross this label as well as the gadget, and has to move up to miss them.
    EXPECT_GT(label.x, 1000);
    const std::vector<uint32_t> gadget_before = region(*this, gadget), label_before = region(*this, label);
    ui_toast("Screenshot saved: /home/player/%s/screenshots/test_a-20261216-130000.png", std::string(40, 's').c_str());
    ASSERT_GT(ui_text_width(fe.toast_text, 22), 1100);
    pass();
    EXPECT_TRUE(region(*this, gadget) == gadget_before);
    EXPECT_TRUE(region(*this, label) == label_before);
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 16, 0, 1248, gadget.y), 1000);  // the toast, above them
    fe.movie_label[0] = 0;
}

TEST_F(Gadgets, ToastWiderThanTheWindowKeepsItsStartAndEnd)
{
    const std::string folder = "/home/player/" + std::string(70, 'd') + "/states/test_a-1234ABCD";
    ui_toast("Save failed: cannot write %s/slot03.fest", folder.c_str());
    // The log gets the message in full; shortening it to fit the window concerns the drawn toast
    // alone.
    EXPECT_TRUE(logged("Save failed: cannot write " + folder + "/slot03.fest"));
    ASSERT_GT(ui_text_width(fe.toast_text, 22), 1280);
    pass();
    // Nothing reaches the window's edges, and the box has room around it.
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 600, 16, 160), 0);
    // The edge strips on both sides are 16 pixels wide, and the toast has to leave them black even
    // though its full text is wider than the window.
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 1264, 600, 16, 160), 0);
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 16, 600, 1248, 160), 1000);
}

// A toast that names a path gives way in the path when it is too wide: what
// happened, the file's name and the reason stay.
TEST(FitNotice, ThePathGivesWayFirst)
{
    const std::string folder = "/home/player/" + std::string(60, 'd') + "/states";
    const struct {
        std::string before, path, after;
        int32_t width;
    } cases[] = {
        {"Save failed: ", folder + "/slot03.fest", ": No space left on device", 700},
        {"Cannot open ", folder + "/a-subfolder-that-was-removed-meanwhile", "", 700},
        {"Cannot open ", "/short", "", 500},  // fits: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string whole = c.before + c.path + c.after;
        char text[200];
        std::snprintf(text, sizeof text, "%s", whole.c_str());
        // Edits the text in place. The path is given by its byte offset and length within the
        // text, so both have to match the string copied into the buffer.
        ui_fit_notice(text, sizeof text, int32_t(c.before.size()), int32_t(c.path.size()), c.width, 22);
        const std::string got = text;
        EXPECT_LE(ui_text_width(text, 22), c.width) << got;
        if (ui_text_width(whole.c_str(), 22) <= c.width) {
            EXPECT_EQ(got, whole);
            continue;
        }
        // The name keeps its leading slash. For the first case the text must therefore end in
        // ".../slot03.fest: No space left on device".
        const std::string name = c.path.substr(c.path.rfind('/'));
        EXPECT_EQ(got.rfind(c.before + "/home/", 0), 0u) << got;
        // Counts back from the end: the name, the text after the path and 3 for the dots. The cut
        // thus lies in the folders, directly before the last slash.
        EXPECT_EQ(got.substr(got.size() - name.size() - c.after.size() - 3), "..." + name + c.after) << got;
    }
}

// The cut text must be a start of the original, three dots and an end of the original. Nothing is
// replaced or reordered, and a text that fits comes back unchanged.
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
        // The lengths are in bytes and may differ by 2, since a cut that respects two-byte
        // characters cannot always be perfectly even.
        EXPECT_LE(std::max(head.size(), tail.size()) - std::min(head.size(), tail.size()), 2u) << got << ": even";
        if (c.width > 0) {
            EXPECT_LE(ui_text_width(text, 22), c.width) << got;
            // Guards against cutting too much: fewer than 30 pixels of the width may go unused.
            EXPECT_GT(ui_text_width(text, 22), c.width - 30) << got << ": as much kept as fits";
        }
        // No character is split: the cut is at character boundaries.
        for (const std::string& side : {head, tail})
            if (!side.empty()) {
                // In UTF-8 a byte of the form 10xxxxxx continues a character, so no side may start
                // with one. The next check rejects an end on 110xxxxx, the first half of a
                // two-byte character: 0xC3 & 0xE0 is 0xC0.
                EXPECT_NE(uint8_t(side.front()) & 0xC0, 0x80) << got;
                EXPECT_NE(uint8_t(side.back()) & 0xE0, 0xC0) << got;
            }
    }
}

// Draws with extreme placements and player counts and expects no particular picture; the passes
// just have to complete.
TEST_F(Gadgets, OutOfRangePlacementsDrawSafely)
{
    const int32_t extremes[] = {INT_MIN, -401, -1, 0, 7, 400, INT_MAX};
    for (int i = 0; i < GADGET_SETTING_COUNT; i++) {
        gadget_setting& g = fe.settings.gadgets[i];
        // The shifted indices give the fields of one gadget different extremes: for i = 0 the
        // anchor is INT_MIN, the size -1, offset x 7 and offset y 400.
        g = {1, extremes[i % 7], extremes[(i + 2) % 7], extremes[(i + 4) % 7], extremes[(i + 5) % 7]};
    }
    fe.working_adapter.players = INT_MAX;
    pass();
    fe.working_adapter.players = INT_MIN;
    fe.working_adapter.gadget_count = 99;  // never past the adapter's eight
    fe.working_adapter.gadget_count = 2;
    pass();
}

// Calls the editor screen directly with one input flag set, so each case is a single step on one
// row. The rows are enabled, position, size, offset x and offset y, and accept steps forward just
// as right does.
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
        // A stored value out of range is wrapped before the step: position 7 counts as 1 and goes
        // on to 2, -1 counts as 5 and goes back to 4. Offsets move by 8 and stop at 400 across and
        // 300 down, so 396 + 8 gives 400, and INT_MAX must not overflow.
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
        // The flags are cleared for each case, because the action of the case before would
        // otherwise still be set.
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
    // The editor has to check the index before it touches a gadget, and then goes back to the list
    // instead of showing an empty page.
    menu_screen_gadget_editor();
    EXPECT_EQ(menu_top(), screen_gadgets);
}

TEST_F(Gadgets, ListTogglesAndOpensTheEditor)
{
    fe.running = 0;
    show_menu({screen_gadgets});
    fe.settings.gadgets[2] = {0, 3, 0, 0, 0};
    // The list's cursor row is the gadget's index, so row 2 is the input display. Left toggles it
    // in place, while Enter opens the editor for it.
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

// Changes stay in memory while the editor is open and reach the file on going back. The file is
// removed between the steps, so finding it again means it was written anew.
TEST_F(Gadgets, BackWritesTheSettingsOnce)
{
    fe.running = 0;
    std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", at("settings.ini").c_str());
    show_menu({screen_gadgets, screen_gadget_editor});
    fe.gadget_editing = 1;
    fe.menu.cursor[screen_gadget_editor] = 1;
    push_key(SDL_SCANCODE_RIGHT);
    pass();
    // The change has been made by now, but a step in the editor must not write the file yet.
    EXPECT_FALSE(exists(at("settings.ini")));
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(menu_top(), screen_gadgets);
    ASSERT_TRUE(exists(at("settings.ini")));
    EXPECT_NE(read_text(at("settings.ini")).find("[gadgets]"), std::string::npos);
    std::remove(at("settings.ini").c_str());
    pass();
    // A pass without input must not write: the file belongs to the step back, not to each frame
    // the list is shown.
    EXPECT_FALSE(exists(at("settings.ini")));
    // Leaving the list writes as well, although nothing has changed since the editor closed. No
    // game runs, so the emptied stack gets the main menu.
    push_key(SDL_SCANCODE_BACKSPACE);
    pass();
    EXPECT_TRUE(exists(at("settings.ini")));
    EXPECT_EQ(fe.menu.depth, 1);  // the main menu put back
    EXPECT_EQ(fe.menu.ids[0], screen_main_menu);
}

}  // namespace
