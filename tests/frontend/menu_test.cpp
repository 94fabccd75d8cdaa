// The menu machinery: input from events and the stick, the widgets'
// navigation and shortening, the word wrapper, the scale and the notices.
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "frontend/ui/ui_draw.h"
#include "frontend/ui/utf8_decode.h"
#include "menu_fixture.h"

namespace {

// Row i of a list at scale 100 in 1280 x 760: top 146 + 48 i, 42 high, from
// x 40 to 588.
constexpr int row_top(int i) { return 146 + 48 * i; }
// Inside the rows' span of x 40 to 588, so whether a pointer at this x hits a row depends on its y
// alone.
constexpr int ROW_X = 100;
// Compared byte for byte with the gathered input, which shows that an unbound key or button leaves
// the pointer and wheel fields at zero as well as the flags.
const menu_input_state no_input{};
using input_flag = int32_t menu_input_state::*;

// Menu input with the given flags set and the pointer off the list.
menu_input_state input(std::initializer_list<input_flag> flags, int32_t wheel = 0)
{
    menu_input_state in{};
    for (input_flag f : flags)
        in.*f = 1;
    in.wheel = wheel;
    // Keeps the pointer out of the keyboard, wheel and accept cases: at x -1 it lies on no row.
    in.pointer_x = -1;
    return in;
}
constexpr input_flag up = &menu_input_state::up, down = &menu_input_state::down, left = &menu_input_state::left,
                     right = &menu_input_state::right, accept = &menu_input_state::accept,
                     page_up = &menu_input_state::page_up, page_down = &menu_input_state::page_down;

// What the items of one frame reported, with -1 for no item. A later item overwrites an earlier
// one, so if two acted in one frame the lower row is the one seen here.
struct list_result {
    int activated = -1;
    int delta_item = -1;
    int delta = 0;
};

// One frame of a list screen with n items; item `disabled` is not enabled.
list_result list_frame(int n, int disabled = -1, const char* description = nullptr)
{
    list_result r;
    // The order is fixed: the header starts the page, the items come next, and the footer closes
    // it and applies the navigation. A cursor read after this function has therefore already
    // moved, while the items acted before the keys moved it.
    menu_page_header("Test", nullptr);
    for (int i = 0; i < n; i++) {
        int32_t d = 0;
        char label[16];
        std::snprintf(label, sizeof label, "Item %d", i);
        // With the default of -1 for `disabled` no index matches, so the whole list is enabled.
        // The value text "v" is the same on each row because the tests tell rows apart by index.
        if (menu_item_enabled(label, "v", i != disabled, &d, description))
            r.activated = i;
        if (d) {
            r.delta_item = i;
            r.delta = d;
        }
    }
    menu_footer();
    return r;
}

// Fixture for tests that need an open menu: each starts with the display screen as the only one on
// the stack. Tests of plain functions use TEST without it.
class Menu : public menu_test {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the menu state is then laid over it; the other way
        // round the base could undo it.
        menu_test::SetUp();
        fe.menu_active = 1;
        menu_open(screen_display);
    }
    // Cursors are stored per screen and not per stack level, so this still reads the display
    // screen's cursor after another screen has been pushed over it.
    int32_t& cursor() { return fe.menu.cursor[screen_display]; }
};

TEST_F(Menu, KeysActOnRepeatOnlyForMovement)
{
    using flag = int32_t menu_input_state::*;
    struct case_ {
        int scancode;
        flag field;
        int32_t value;
        bool on_repeat;
    } const cases[] = {
        {SDL_SCANCODE_UP, &menu_input_state::up, 1, true},
        {SDL_SCANCODE_DOWN, &menu_input_state::down, 1, true},
        {SDL_SCANCODE_LEFT, &menu_input_state::left, 1, true},
        {SDL_SCANCODE_RIGHT, &menu_input_state::right, 1, true},
        {SDL_SCANCODE_PAGEUP, &menu_input_state::page_up, 1, true},
        {SDL_SCANCODE_PAGEDOWN, &menu_input_state::page_down, 1, true},
        {SDL_SCANCODE_RETURN, &menu_input_state::accept, 1, false},
        {SDL_SCANCODE_SPACE, &menu_input_state::accept, 1, false},
        {SDL_SCANCODE_KP_ENTER, &menu_input_state::accept, 1, false},
        {SDL_SCANCODE_ESCAPE, &menu_input_state::back, 1, false},
        {SDL_SCANCODE_BACKSPACE, &menu_input_state::back, 1, false},
        {SDL_SCANCODE_TAB, &menu_input_state::secondary, 1, false},
        {SDL_SCANCODE_DELETE, &menu_input_state::secondary, 2, false},
    };
    // Each key is pressed, gathered, then sent again as a repeat and gathered once more. For
    // Return the expected values are 1 and then 0, which also shows that a gathering clears what
    // the one before it left. Tab and Delete share one field and differ by value, 1 and 2.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.scancode);
        push_key(c.scancode);
        gather_input();
        EXPECT_EQ(fe.menu_input.*c.field, c.value);
        push_key(c.scancode, true);
        gather_input();
        EXPECT_EQ(fe.menu_input.*c.field, c.on_repeat ? c.value : 0);
    }
    // A key without a menu meaning must leave the whole input zero, not just the flags in the
    // table.
    push_key(SDL_SCANCODE_A);
    gather_input();
    EXPECT_EQ(std::memcmp(&fe.menu_input, &no_input, sizeof fe.menu_input), 0);
}

TEST_F(Menu, ControllerButtonsAndMouseButtons)
{
    using flag = int32_t menu_input_state::*;
    struct case_ {
        int button;
        flag field;
        int32_t value;
    } const cases[] = {
        {SDL_CONTROLLER_BUTTON_A, &menu_input_state::accept, 1},
        {SDL_CONTROLLER_BUTTON_B, &menu_input_state::back, 1},
        {SDL_CONTROLLER_BUTTON_X, &menu_input_state::secondary, 2},
        {SDL_CONTROLLER_BUTTON_Y, &menu_input_state::secondary, 1},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, &menu_input_state::page_up, 1},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, &menu_input_state::page_down, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, &menu_input_state::up, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, &menu_input_state::down, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, &menu_input_state::left, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, &menu_input_state::right, 1},
    };
    // X and Y share the secondary field as Delete and Tab do: X gives 2 like Delete, Y gives 1
    // like Tab.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.button);
        push_button(c.button);
        gather_input();
        EXPECT_EQ(fe.menu_input.*c.field, c.value);
    }
    push_button(SDL_CONTROLLER_BUTTON_START);
    gather_input();
    EXPECT_EQ(std::memcmp(&fe.menu_input, &no_input, sizeof fe.menu_input), 0);

    // The right button means back and must not count as a click too, or it could act on the row
    // under the pointer while leaving the screen.
    push_click(10, 20, SDL_BUTTON_RIGHT);
    gather_input();
    EXPECT_EQ(fe.menu_input.back, 1);
    EXPECT_EQ(fe.menu_input.click, 0);
    push_click(30, 40);
    // Wheel events of one gathering add up: 2 - 5 + 1 = -2. The click gathered with them keeps its
    // own position and is not disturbed.
    push_wheel(2);
    push_wheel(-5);
    push_wheel(1);
    gather_input();
    EXPECT_EQ(fe.menu_input.click, 1);
    EXPECT_EQ(fe.menu_input.back, 0);
    EXPECT_EQ(fe.menu_input.pointer_x, 30);
    EXPECT_EQ(fe.menu_input.pointer_y, 40);
    EXPECT_EQ(fe.menu_input.wheel, -2);
}

TEST(MenuPointer, ScaledFromWindowToOutputPixels)
{
    // The result is v * output / window, cut to a whole number: 333 * 1920 / 1280 = 499.5 gives
    // 499. A window size of 0 returns v unchanged instead of dividing by it. In the last case the
    // product is 3,000,000,000, past the range of int32_t, so the multiplication needs a wider
    // type although the result fits.
    struct case_ {
        int32_t v, window, output, scaled;
    } const cases[] = {
        {300, 1280, 1280, 300}, {300, 1280, 2560, 600}, {333, 1280, 1920, 499},
        {300, 0, 2560, 300},    {-1, 1280, 2560, -2},   {1000000, 1000, 3000, 3000000},
    };
    for (const case_& c : cases)
        EXPECT_EQ(menu_pointer_scale(c.v, c.window, c.output), c.scaled) << c.v << " " << c.window;
}

TEST_F(Menu, SingleStepsWrapWhilePagingAndTheWheelStop)
{
    // Paging and the wheel stop at the ends, and paging beats a single step in the same frame, so
    // down with page down on the last row stays there. A negative wheel value moves down: -2 takes
    // row 1 to row 3. The list shows 11 rows at this size, so reaching row 11 scrolls by 1 (rows 1
    // to 11) and reaching row 19 scrolls by 9 (rows 9 to 19).
    struct case_ {
        const char* name;
        int items, start;
        menu_input_state in;
        int cursor, scroll;
    } const cases[] = {
        {"down on the last", 5, 4, input({down}), 0, 0},
        {"page down on the last", 5, 4, input({page_down}), 4, 0},
        {"down and page down on the last", 5, 4, input({down, page_down}), 4, 0},
        {"up on the first", 5, 0, input({up}), 4, 0},
        {"page up on the first", 5, 0, input({page_up}), 0, 0},
        {"wheel away on the first", 5, 0, input({}, 1), 0, 0},
        {"wheel towards on the last", 5, 4, input({}, -3), 4, 0},
        {"wheel towards", 5, 1, input({}, -2), 3, 0},
        {"down in the middle", 5, 2, input({down}), 3, 0},
        {"page down scrolls", 20, 0, input({page_down}), 11, 1},
        {"down past the last row scrolls", 20, 10, input({down}), 11, 1},
        {"up to the last scrolls to the end", 20, 0, input({up}), 19, 9},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // Cursor and scroll both outlive a frame, so each case sets them again; otherwise it would
        // start where the one before it ended.
        cursor() = c.start;
        fe.menu.scroll[screen_display] = 0;
        fe.menu_input = c.in;
        list_frame(c.items);
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(fe.menu.scroll[screen_display], c.scroll);
    }
}

TEST_F(Menu, StickStepsAtOnceThenAfter350AndEvery110Milliseconds)
{
    struct step {
        double at_ms;
        bool steps;
    } const steps[] = {{0, true}, {100, false}, {349, false}, {350, true}, {459, false}, {460, true}, {570, true}};
    // The stick function is handed its time, so the test can name exact moments without moving the
    // clock. They count from the clock's present value, in microseconds.
    const uint64_t start = menu_clock_us;
    for (const step& s : steps) {
        SCOPED_TRACE(s.at_ms);
        // Cleared before each call so that a step left over from the previous moment cannot pass
        // for a new one.
        fe.menu_input = {};
        menu_stick_apply(stick_up, start + uint64_t(s.at_ms * 1000));
        EXPECT_EQ(fe.menu_input.up, s.steps ? 1 : 0);
    }
    // Released and pushed again: at once.
    menu_stick_apply(stick_none, start + 600'000);
    // The last step was at 570 ms, so a stick still held would not step again before 680. A step
    // at 601 can only come from the release having reset the wait.
    fe.menu_input = {};
    menu_stick_apply(stick_up, start + 601'000);
    EXPECT_EQ(fe.menu_input.up, 1);
    // Another direction also steps at once.
    fe.menu_input = {};
    // Holding up since 601 ms would next step at 951, so a step at 602 shows that a change of
    // direction starts afresh without a release between.
    menu_stick_apply(stick_left, start + 602'000);
    EXPECT_EQ(fe.menu_input.left, 1);
    EXPECT_EQ(fe.menu_input.up, 0);
}

TEST(MenuStick, DirectionFromTheFirstControllerPastTheThreshold)
{
    // The two vectors run in parallel, one entry per controller, and must be equally long because
    // only the vertical one's size is passed on. A value of exactly 20000 either way still counts
    // as rest. In "first past it decides" controller 0 rests at (0, 100), so controller 1 with
    // 30000 gives down and controller 2 is not considered.
    struct case_ {
        const char* name;
        std::vector<int32_t> vertical, horizontal;
        int32_t direction;
    } const cases[] = {
        {"none", {}, {}, stick_none},
        {"exactly -20000", {-20000}, {0}, stick_none},
        {"exactly +20000 both", {20000}, {20000}, stick_none},
        {"-20001 up", {-20001}, {0}, stick_up},
        {"20001 down", {20001}, {0}, stick_down},
        {"left", {0}, {-20001}, stick_left},
        {"right", {0}, {32767}, stick_right},
        {"vertical before horizontal", {-30000}, {30000}, stick_up},
        {"first past it decides", {0, 30000, -30000}, {100, 0, 0}, stick_down},
        {"a later one when the first rests", {20000, 0}, {0, -25000}, stick_left},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menu_stick_direction(c.vertical.data(), c.horizontal.data(), int32_t(c.vertical.size())),
                  c.direction);
    }
}

TEST_F(Menu, PointerSelectsWhenMovingAndClicksActOnTheRowUnderIt)
{
    // A resting pointer over row 3 selects nothing.
    cursor() = 0;
    // The input is filled in by hand with pointer_moved at 0, so the position alone is put to the
    // test. If resting were enough to select, the pointer would fight the keys for the cursor in
    // each frame.
    fe.menu_input = {};
    fe.menu_input.pointer_x = ROW_X;
    fe.menu_input.pointer_y = row_top(3) + 5;
    list_frame(6);
    EXPECT_EQ(cursor(), 0);

    // The first motion event is not yet a move; a second at another spot is.
    push_motion(ROW_X, row_top(3) + 5);
    // With no earlier position to compare with, the first motion only records where the pointer
    // is.
    gather_input();
    EXPECT_EQ(fe.menu_input.pointer_moved, 0);
    push_motion(ROW_X, row_top(3) + 6);
    gather_input();
    EXPECT_EQ(fe.menu_input.pointer_moved, 1);
    // Moving onto a row selects it but does not activate it; that takes a click.
    EXPECT_EQ(list_frame(6).activated, -1);
    EXPECT_EQ(cursor(), 3);
    push_motion(ROW_X, row_top(3) + 6);  // the same spot again is no move
    gather_input();
    EXPECT_EQ(fe.menu_input.pointer_moved, 0);

    // A click on the gap below row 3 or right of the list does nothing.
    for (const auto& [x, y] : {std::pair{ROW_X, row_top(3) + 43}, std::pair{600, row_top(3) + 1}}) {
        // Row 3 has its top at 290 and ends before 332, and row 4 starts at 338, so y 333 falls in
        // the gap. The other click is level with row 3, but its x of 600 lies beyond the right
        // edge at 588.
        SCOPED_TRACE(y);
        push_click(x, y);
        gather_input();
        EXPECT_EQ(list_frame(6).activated, -1);
        EXPECT_EQ(cursor(), 3);
    }
    push_click(ROW_X, row_top(3) + 1);
    gather_input();
    EXPECT_EQ(list_frame(6).activated, 3);
}

// A click needs no move before it: it selects the enabled row it falls on
// and acts on it, wherever the cursor stood (a pointer resting on a row at
// the start, or put there by a change of the window). A disabled row under
// it is neither selected nor acts.
TEST_F(Menu, ClickSelectsAndActsOnTheEnabledRowUnderIt)
{
    struct case_ {
        const char* name;
        int cursor, row, disabled;
        int activated, cursor_after;
    } const cases[] = {
        {"below the cursor", 0, 4, -1, 4, 4},
        {"above the cursor", 5, 1, -1, 1, 1},
        {"a disabled row", 0, 2, 2, -1, 0},
    };
    // The click has to move the cursor before the rows act. In "above the cursor" row 5 is handled
    // after row 1, so if the old cursor row acted as well, the result would be 5 and not 1.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        cursor() = c.cursor;
        push_click(ROW_X, row_top(c.row) + 5);
        gather_input();
        // Makes sure the selection below comes from the click itself and not from a pointer
        // movement that happened along with it.
        ASSERT_EQ(fe.menu_input.pointer_moved, 0);
        EXPECT_EQ(list_frame(6, c.disabled).activated, c.activated);
        EXPECT_EQ(cursor(), c.cursor_after);
        gather_input();  // the pointer rests there: nothing more happens
        EXPECT_EQ(list_frame(6, c.disabled).activated, -1);
        EXPECT_EQ(cursor(), c.cursor_after);
    }
}

// Around a change of full screen SDL puts the pointer at its old place in
// the window and the program puts it back where it rests: motion events of
// one pass that end where the pass began make no move, whatever places they
// passed; a pass that ends elsewhere does.
TEST_F(Menu, PointerPutBackWithinAPassMakesNoMove)
{
    cursor() = 0;
    // Sets the resting place on row 1, from which the next pass starts.
    push_motion(ROW_X, row_top(1) + 5);
    gather_input();
    push_motion(ROW_X, row_top(4) + 5);
    push_motion(ROW_X, row_top(1) + 5);
    gather_input();
    EXPECT_EQ(fe.menu_input.pointer_moved, 0);
    list_frame(6);
    EXPECT_EQ(cursor(), 0);
    // Passes over row 4 and ends on row 2. Only the end counts: the pass is a move because row 2
    // is not row 1, and row 2 is what gets selected.
    push_motion(ROW_X, row_top(4) + 5);
    push_motion(ROW_X, row_top(2) + 5);
    gather_input();
    EXPECT_EQ(fe.menu_input.pointer_moved, 1);
    list_frame(6);
    EXPECT_EQ(cursor(), 2);
}

TEST_F(Menu, DisabledItemIsSelectedButNeverActs)
{
    cursor() = 2;
    // Three inputs at once, none of which may reach the disabled item. Its description is still
    // passed on to the footer, so a user can read about a setting that cannot be changed.
    fe.menu_input = input({left, right, accept});
    const list_result r = list_frame(4, 2, "about item 2");
    EXPECT_EQ(r.activated, -1);
    EXPECT_EQ(r.delta, 0);
    EXPECT_STREQ(fe.layout.item_description, "about item 2");
    cursor() = 1;
    // The input is not used up by a frame, so the same three flags now meet an enabled row. Accept
    // and a change can both be reported for one item in one frame.
    const list_result enabled = list_frame(4, 2);
    EXPECT_EQ(enabled.activated, 1);
    EXPECT_EQ(enabled.delta_item, 1);
    EXPECT_EQ(enabled.delta, 1);  // right wins over left
}

// The footer keeps 255 bytes of a description. A path description within
// them is kept whole; a description longer is cut at its end, but a path
// that long keeps its end behind "...": the part of a path the footer shows.
TEST_F(Menu, LongPathDescriptionKeepsItsEnd)
{
    cursor() = 0;
    fe.menu_input = input({});
    // 1 + 200 + 32 = 233 bytes, so it fits within the 255 and must come through unchanged.
    const std::string data_folder = "/" + std::string(200, 'd') + "/Korvastrel Velantrosque Recomp/";
    list_frame(1, -1, data_folder.c_str());
    EXPECT_EQ(std::string(fe.layout.item_description), data_folder);
    // The path is 1 + 300 + 32 = 333 bytes. What is kept is "..." and the last 252 of them: 220
    // times the letter d and the 32 bytes of the last folder with both its slashes.
    const std::string text(300, 'x'), path = "/" + std::string(300, 'd') + "/Korvastrel Velantrosque Recomp/";
    list_frame(1, -1, text.c_str());
    EXPECT_EQ(std::string(fe.layout.item_description), text.substr(0, 255));
    list_frame(1, -1, path.c_str());
    const std::string kept = fe.layout.item_description;
    EXPECT_EQ(kept.size(), 255u);
    EXPECT_EQ(kept.rfind("...ddd", 0), 0u) << kept;
    EXPECT_EQ(kept.substr(kept.size() - 32), "/Korvastrel Velantrosque Recomp/") << kept;
}

// One piece of text as it was drawn, with the box it took on the screen. The text is copied, so it
// can be examined after the frame is over.
struct drawn_text {
    std::string text;
    SDL_Rect box;
};
// Outside the test because the lambda that fills it captures nothing and so cannot reach a local
// variable.
std::vector<drawn_text> footer_texts;

// A path description stands on one line in the footer: whole where it fits,
// else "..." and as much of its end as fits, the path's own end even past
// the 255 bytes the footer keeps; beside the key hint in a wide window, on
// a line of its own above the hint in a narrow one, clear of it either way.
TEST_F(Menu, FooterShowsAPathOnOneLineKeepingItsEnd)
{
    const std::string short_path = "/home/player/roms/tormek.zip";
    // 177 bytes, which the footer keeps whole, so any shortening of this one comes from the width.
    // The next path, at 339 bytes, is past the limit as well, and its true end must still be
    // shown.
    const std::string long_path =
        "/home/player/" + std::string(120, 'g') + "/Quillbarrow/Korvastrel Velantrosque Recomp/";
    const std::string longest = "/" + std::string(300, 'd') + "/saves/Korvastrel Velantrosque Recomp/";
    // The paths are held by reference, so the strings above have to outlive this table. `whole`
    // says whether the path is expected unshortened, `above` whether it has a line of its own over
    // the key hint.
    const struct {
        const char* what;
        int32_t w, h;
        const std::string& path;
        bool whole, above;
    } cases[] = {
        {"short, beside the hint", 1280, 760, short_path, true, false},
        {"long, beside the hint", 1280, 760, long_path, false, false},
        {"past 255 bytes, beside the hint", 1280, 760, longest, false, false},
        {"short, above the hint", 320, 760, short_path, true, true},
        {"long, above the hint", 320, 760, long_path, false, true},
        {"past 255 bytes, above the hint", 320, 760, longest, false, true},
    };
    ui_text_watch = [](const char* text, int x, int y, int w, int h, int) {
        footer_texts.push_back({text, SDL_Rect{x, y, w, h}});
    };
    // Takes the hook away when the test ends, also when an ASSERT returns early. Left in place it
    // would go on recording the text drawn by later tests.
    const struct unwatch {
        ~unwatch() { ui_text_watch = nullptr; }
    } unwatch_at_end;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fe.output_width = c.w;
        fe.output_height = c.h;
        // The scale follows from the output size and is not updated by setting the size, so the
        // three are set together. At 320 wide it is held at its lower bound of 45, which is why
        // the hint and the path no longer fit side by side.
        fe.ui_scale = ui_scale_for(c.w, c.h);
        cursor() = 0;
        fe.menu_input = input({});
        footer_texts.clear();
        list_frame(1, -1, c.path.c_str());
        // The title and the row are recorded too, so the key hint is looked up by how it begins.
        // Without a hint the index ends at the size of the list, and the ASSERT after the loop
        // fails instead of the test reading past the end.
        size_t hint = 0;
        while (hint < footer_texts.size() && footer_texts[hint].text.rfind("Enter/A", 0) != 0)
            hint++;
        ASSERT_EQ(hint + 2, footer_texts.size()) << "one line after the hint";
        const drawn_text& line = footer_texts.back();
        if (c.whole) {
            EXPECT_EQ(line.text, c.path);
        } else {
            ASSERT_EQ(line.text.rfind("...", 0), 0u) << line.text;
            const std::string end = line.text.substr(3);
            // 32 bytes are the last folder with its two slashes, the least of the path that should
            // remain readable.
            EXPECT_GE(end.size(), 32u) << line.text;
            // std::min keeps the subtraction from going below zero and wrapping round, should the
            // drawn end ever be longer than the path. For a path of 177 bytes and an end of 50 the
            // comparison starts at byte 127.
            EXPECT_EQ(c.path.substr(c.path.size() - std::min(c.path.size(), end.size())), end) << line.text;
        }
        const SDL_Rect& key_hint = footer_texts[hint].box;
        SDL_Rect meet;
        // Boxes that only touch do not intersect, so the path may stand directly against the hint.
        EXPECT_FALSE(SDL_IntersectRect(&line.box, &key_hint, &meet));
        EXPECT_GE(line.box.x, 0);
        EXPECT_LE(line.box.x + line.box.w, c.w);
        if (c.above) {
            EXPECT_LE(line.box.y + line.box.h, key_hint.y);
        } else {
            EXPECT_EQ(line.box.y, key_hint.y);
        }
    }
}

TEST_F(Menu, ItemsAfterAPushInTheSameFrameNeverAct)
{
    cursor() = 0;
    fe.menu_input = input({accept});
    menu_page_header("Test", nullptr);
    EXPECT_EQ(menu_item_value("first", nullptr, nullptr, nullptr), 1);
    menu_push(screen_audio);
    // Puts the cursor on the second item by hand, with accept still set. Everything it needs to
    // act is then there, and only the push keeps it from doing so. Otherwise one press would act
    // on two screens.
    fe.menu.cursor[screen_display] = 1;
    EXPECT_EQ(menu_item_value("second", nullptr, nullptr, nullptr), 0);
    menu_footer();  // not the top screen any more: no navigation
    EXPECT_EQ(cursor(), 1);
}

TEST_F(Menu, ScreenWithoutItemsHasNoFooter)
{
    clear(0xFF123456);
    // Down is set to show that the wrapping copes with a list of no rows and leaves the cursor at
    // 0.
    fe.menu_input = input({down});
    cursor() = 0;
    menu_page_header("", nullptr);
    menu_footer();
    EXPECT_EQ(cursor(), 0);
    // The strip is the bottom 120 pixels, where the footer goes. The single row drawn later ends
    // at y 188, so whatever changes the strip then is the footer.
    EXPECT_EQ(pixels_unlike(0xFF123456, 0, 640, 1280, 120), 0);
    list_frame(1);
    EXPECT_GT(pixels_unlike(0xFF123456, 0, 640, 1280, 120), 0);
}

TEST_F(Menu, HighlightGlidesAndJumpsAfterAPush)
{
    cursor() = 0;
    fe.menu_input = input({});
    list_frame(5);
    EXPECT_FLOAT_EQ(fe.menu.highlight_y, float(row_top(0)));
    cursor() = 2;
    list_frame(5);
    // One frame covers 35 percent of the way left: from 146 towards 242 that is 146 + 96 * 0.35 =
    // 179.6.
    EXPECT_FLOAT_EQ(fe.menu.highlight_y, row_top(0) + (row_top(2) - row_top(0)) * 0.35f);
    menu_push(screen_display);
    // A negative position means there is nothing to glide from. The next frame then places the
    // highlight straight on the cursor's row, instead of sliding it in from where the previous
    // screen had it.
    EXPECT_LT(fe.menu.highlight_y, 0.0f);
    list_frame(5);
    EXPECT_FLOAT_EQ(fe.menu.highlight_y, float(row_top(2)));
}

TEST(UiScale, FromTheOutputSize)
{
    // The tighter of width / 1280 and height / 760 decides, in whole percent and not below 45. For
    // 2560 x 1440 these are 200 and 189.4, giving 189; for 1920 x 760 the height holds it at 100;
    // 320 x 240 would be 25 and is raised to 45.
    struct case_ {
        int w, h, scale;
    } const cases[] = {{1280, 760, 100},  {640, 380, 50},   {320, 240, 45},
                       {2560, 1440, 189}, {1920, 760, 100}, {100, 100, 45}};
    for (const case_& c : cases)
        EXPECT_EQ(ui_scale_for(c.w, c.h), c.scale) << c.w << "x" << c.h;
    fe.ui_scale = 150;
    EXPECT_EQ(ui_units(3) + ui_units(3), 8);  // each term on its own: 4 + 4, not 9
    EXPECT_EQ(ui_units(-8), -12);
}

TEST(MenuShortening, ValuesLabelsAndPaths)
{
    // Far wider than any of the texts, so nothing needs shortening.
    const int wide = 1 << 20;
    char value[64] = "Settings";
    ui_shorten_end(value, wide, 22);
    EXPECT_STREQ(value, "Settings");
    ui_shorten_end(value, ui_text_width("Sett...", 22), 22);
    EXPECT_STREQ(value, "Sett...");
    // Even where nothing fits, the first character stays in front of the dots.
    ui_shorten_end(value, 1, 22);
    EXPECT_STREQ(value, "S...");
    std::strcpy(value, "Long");  // 4 bytes stay
    ui_shorten_end(value, 1, 22);
    EXPECT_STREQ(value, "Long");

    fe.ui_scale = 100;
    char label[64] = "A rather long label";
    int32_t size = 24;
    // A label first gets a smaller font and loses characters only when that is not enough. This
    // width is what the text needs at size 20, so the size drops from 24 to 20 and the text stays
    // whole.
    menu_fit_label(label, ui_text_width("A rather long label", 20), &size);
    EXPECT_EQ(size, 20);
    EXPECT_STREQ(label, "A rather long label");
    // The size is both input and result, so it is set back before each call.
    size = 24;
    menu_fit_label(label, ui_text_width("A rather...", 17), &size);
    EXPECT_EQ(size, 17);
    EXPECT_STREQ(label, "A rather...");
    size = 24;
    // The label still reads "A rather..." from the call before. At this width the dots go as well,
    // and one character is left.
    menu_fit_label(label, 1, &size);
    EXPECT_STREQ(label, "A");

    char path[80] = "/home/player/roms/arcade/tormek.zip";
    // A path loses its front, and the cut falls at a slash so that the file name stays whole.
    // Where not even the name fits, as in the next case with backslashes, only the dots remain.
    ui_shorten_path(path, sizeof path, ui_text_width(".../tormek.zip", 19), 19);
    EXPECT_STREQ(path, ".../tormek.zip");
    std::strcpy(path, "C:\\roms\\a.zip");
    ui_shorten_path(path, sizeof path, 1, 19);
    EXPECT_STREQ(path, "...");
}

// Every shortening of text with characters of two, three and four bytes,
// at every width down to nothing, keeps whole characters only.
TEST(MenuShortening, NeverSplitsACharacter)
{
    // Walks the text one character at a time; utf8_next moves the pointer on, so the loop has no
    // step of its own. A character cut in half shows up as undecodable.
    const auto whole = [](const char* text) {
        for (const char* p = text; *p;)
            if (utf8_next(&p) == UTF8_UNDECODABLE)
                return false;
        return true;
    };
    fe.ui_scale = 100;
    for (const char* text : {"/home/jürgen/Spiele/größte Sammlung/tormek.zip", "éééééééééé", "€uro €€ cost €",
                             "\xF0\x9D\x84\x9E clef \xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"}) {
        // Steps of 3 units are finer than most characters are wide, so the cut gets to fall at
        // many places in the text. The last width tried is 0, 1 or 2.
        for (int32_t width = ui_text_width(text, 22); width >= 0; width -= 3) {
            char end[128], path[128], middle[128], label[128];
            // The functions shorten in place, so each gets a fresh copy at each width; otherwise
            // they would be working on text already cut.
            std::strcpy(end, text);
            std::strcpy(path, text);
            std::strcpy(middle, text);
            std::strcpy(label, text);
            ui_shorten_end(end, width, 22);
            ui_shorten_path(path, sizeof path, width, 22);
            ui_shorten_middle(middle, sizeof middle, width, 22);
            int32_t size = 22;
            menu_fit_label(label, width, &size);
            for (const char* shortened : {end, path, middle, label})
                EXPECT_TRUE(whole(shortened)) << text << " at width " << width << ": " << shortened;
        }
    }
}

TEST(MenuWordWrap, BreaksAtBlanksAndSlashes)
{
    // A line ends before the blank or slash it breaks at: "roms/arcade/g" fits, yet the line is
    // "roms/arcade" and the slash goes to the next one. A word with no such place is cut where the
    // width ends, as "abcdefgh" is after "abcd". A newline ends the line even if more would fit.
    struct case_ {
        const char* text;
        const char* fits;  // the width is this text's
        const char* line;
    } const cases[] = {
        {"alpha beta gamma", "alpha beta", "alpha beta"},
        {"alpha beta gamma", "alpha bet", "alpha"},
        {"roms/arcade/game.zip", "roms/arcade/g", "roms/arcade"},
        {"C:\\roms\\game.zip", "C:\\roms\\ga", "C:\\roms"},
        {"abcdefgh", "abcd", "abcd"},
        {"a bcdefgh", "ab", "a"},
        {"first\nsecond", "first second", "first"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text);
        char line[256];
        // The limit of 255 leaves one byte of the buffer for the terminating zero.
        const int32_t len = ui_wrap_line(c.text, 255, ui_text_width(c.fits, 20), 20, line);
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(len, int32_t(std::strlen(c.line)));
    }
    // The result is the y below the last line. The empty line between the two newlines counts, so
    // three lines of 25 from y 10 give 85, while an empty text takes no line and returns 10.
    EXPECT_EQ(ui_word_wrap("a\n\nb", 0, 10, 500, 20, 25, 0xFFFFFFFF, 0), 10 + 3 * 25);
    EXPECT_EQ(ui_word_wrap("", 0, 10, 500, 20, 25, 0xFFFFFFFF, 0), 10);
    EXPECT_EQ(ui_word_wrap("one two", 0, 10, ui_text_width("one", 20), 20, 25, 0xFFFFFFFF, 0), 10 + 2 * 25);
}

TEST_F(Menu, ToastsBoxesAndConfirmations)
{
    // There is a single toast: the second replaces the first at once and runs for its own two
    // seconds. The log keeps both.
    ui_toast("first %d", 1);
    ui_toast("second %d", 2);
    EXPECT_STREQ(fe.toast_text, "second 2");
    EXPECT_EQ(fe.toast_until, menu_clock_us + 2'000'000);
    EXPECT_TRUE(logged("first 1"));
    EXPECT_TRUE(logged("second 2"));

    // With a menu the box stacks on top.
    ui_error_box("Title", "text %s", "here");
    EXPECT_TRUE(logged("Title: text here"));
    ASSERT_EQ(fe.menu.depth, 2);
    EXPECT_EQ(fe.menu.ids[1], screen_message_box);

    // Without one it opens the menu on the box alone.
    fe.menu_active = 0;
    // The depth is cleared along with the flag, so that no screen is left under the box.
    fe.menu.depth = 0;
    ui_error_box("T", "x");
    EXPECT_EQ(fe.menu_active, 1);
    ASSERT_EQ(fe.menu.depth, 1);
    EXPECT_EQ(fe.menu.ids[0], screen_message_box);

    // A confirmation opens on No and leaves menu_active alone.
    fe.menu_active = 0;
    // The confirmation is only put on the stack here, so whoever opens it outside a menu has to
    // make the menu active. The action and its value are stored for when the question is answered.
    ui_confirm_open(3, 7, "Restart %s?", "now");
    EXPECT_EQ(fe.menu_active, 0);
    EXPECT_EQ(fe.menu.ids[fe.menu.depth - 1], screen_confirm);
    EXPECT_EQ(fe.menu.cursor[screen_confirm], 1);
    EXPECT_EQ(fe.confirm_action, 3);
    EXPECT_EQ(fe.confirm_value, 7);
    EXPECT_STREQ(fe.confirm_text, "Restart now?");

    // Long texts are cut at their buffers.
    const std::string long_text(1000, 'x');
    // The long text goes in as an argument of "%s". Each buffer is filled to one byte less than
    // its size, which leaves room for the terminating zero.
    ui_error_box(long_text.c_str(), "%s", long_text.c_str());
    EXPECT_EQ(std::strlen(fe.box_title), sizeof fe.box_title - 1);
    EXPECT_EQ(std::strlen(fe.box_text), sizeof fe.box_text - 1);
}

TEST_F(Menu, StackOperations)
{
    // The display screen already takes one place, so 20 more pushes go past the limit, and the
    // surplus ones must leave the depth at the maximum.
    for (int i = 0; i < 20; i++)
        menu_push(screen_audio);
    EXPECT_EQ(fe.menu.depth, MENU_STACK_MAX);
    // A positive position and a later clock make the two resets visible; otherwise the values
    // checked below could simply be left from the earlier pushes.
    fe.menu.highlight_y = 5;
    advance_ms(10);
    menu_push(screen_display);  // ignored, but the fade restarts
    EXPECT_EQ(fe.menu.depth, MENU_STACK_MAX);
    EXPECT_EQ(fe.menu.opened_at, menu_clock_us);
    EXPECT_LT(fe.menu.highlight_y, 0);
    while (fe.menu.depth)
        menu_pop();
    // One pop more than there are screens: the depth must stay at 0 and not turn negative. An
    // empty stack reports the main menu as its top.
    menu_pop();
    EXPECT_EQ(fe.menu.depth, 0);
    EXPECT_EQ(menu_top(), screen_main_menu);

    // Opening the load screen marks the slot index as stale, so that its list is not shown from an
    // outdated index.
    fe.slot_index_stale = 0;
    menu_open(screen_load_state);
    EXPECT_EQ(fe.slot_index_stale, 1);
    EXPECT_EQ(fe.menu.depth, 1);
    EXPECT_EQ(fe.menu_active, 1);
}

TEST_F(Menu, AccentColourByNameUnderPerProfile)
{
    // Accent 6 takes the colour named by the profile. It needs a loaded profile and the exact
    // spelling: "crimson" in lower case falls back to the colour of accent 0, as do numbers
    // outside the range, such as 9 and -1.
    struct case_ {
        int32_t accent;
        int loaded;
        const char* name;
        uint32_t colour;
    } const cases[] = {
        {0, 0, "", 0xFFFF9C40},        {3, 0, "", 0xFF84CE40},        {5, 0, "", 0xFFECE6E6},
        {6, 1, "Crimson", 0xFF5848EC}, {6, 1, "crimson", 0xFFFF9C40}, {6, 0, "Crimson", 0xFFFF9C40},
        {6, 1, "Violet", 0xFFFF70A8},  {9, 0, "", 0xFFFF9C40},        {-1, 0, "", 0xFFFF9C40},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.accent);
        fe.settings.accent = c.accent;
        fe.profile.loaded = c.loaded;
        std::snprintf(fe.profile.accent, sizeof fe.profile.accent, "%s", c.name);
        EXPECT_EQ(ui_accent_colour(), c.colour);
    }
}

TEST_F(Menu, LongSubtitleStopsAtTheRightMargin)
{
    std::string folder = "/home/player";
    while (folder.size() < 400)
        folder += "/a rather long folder name";
    for (const subtitle_kind kind : {subtitle_kind::text, subtitle_kind::path}) {
        menu_push(screen_display);
        // Longer than the fade of 160 ms. Without it the header would still be fully transparent
        // and the check for a drawn subtitle would fail.
        advance_ms(200);  // faded in
        clear(0xFF000000);
        menu_page_header("Title", folder.c_str(), kind);
        // The region starts at x 120, clear of the accent bar, which ends at 104, so only the
        // subtitle can have changed it.
        EXPECT_GT(pixels_unlike(0xFF000000, 120, 110, 400, 30), 0);  // the subtitle is drawn
        EXPECT_EQ(pixels_unlike(0xFF000000, 1240, 110, 40, 30), 0);  // and not past the 40-pixel margin
        menu_pop();
    }
}

TEST_F(Menu, HeaderFadesInOver160Milliseconds)
{
    clear(0xFF000000);
    menu_push(screen_display);
    menu_page_header("", nullptr);  // the accent bar at (40, 122), 64 x 4
    const uint32_t faded_in_start = pixel(50, 123);
    // Half of the 160 ms: 255 * 80 / 160 = 127 as alpha. Over black that gives about half of each
    // channel, with a tolerance of 3 for rounding.
    advance_ms(80);
    // Cleared before each header because the bar is blended over what is there; on top of the
    // earlier frame it would come out too bright.
    clear(0xFF000000);
    menu_page_header("", nullptr);
    const uint32_t half = pixel(50, 123);
    advance_ms(100);
    clear(0xFF000000);
    menu_page_header("", nullptr);
    EXPECT_EQ(faded_in_start, 0xFF000000u);
    EXPECT_TRUE(near(half, 0xFF204E80, 3)) << std::hex << half;  // azure at 127 / 255
    // At 180 ms the fade is complete and the bar has its full colour. ui_accent_colour gives this
    // same azure as 0xFFFF9C40: the pixel read back has red and blue the other way round.
    EXPECT_EQ(pixel(50, 123), 0xFF409CFFu);
}

}  // namespace
