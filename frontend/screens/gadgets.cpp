// Gadgets over the running game, and the two screens that place them: the
// gadget list and the gadget editor.
#include "frontend/screens/gadgets.h"

#include <algorithm>
#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/settings/settings_model.h"
#include "frontend/ui/screen_areas.h"
#include "frontend/ui/ui_draw.h"

namespace {

// Draws the enabled gadgets in index order, built-in ones before the adapter's, and edits their
// placement on two pages. For each, draw_gadget measures the content, gets a box from
// gadget_position, moves it past earlier gadgets at the same anchor and then paints it. The pages
// write straight into fe.settings.gadgets, which the drawing reads, so a change shows at the next
// draw; the settings are written out on leaving with back. fe.gadget_editing carries the chosen
// index from the list to the editor.
constexpr const char* anchor_names[GADGET_ANCHOR_COUNT] = {
    "Top left", "Top right", "Bottom left", "Bottom right", "Top centre", "Bottom centre",
};
constexpr const char* size_names[GADGET_SIZE_COUNT] = {"Small", "Medium", "Large"};
constexpr const char* builtin_labels[GADGET_BUILTIN_COUNT] = {"FPS", "Frame Time", "Input Display"};
constexpr int32_t GADGET_TEXT_CAPACITY = 96;
// Eight cells fit the box of 14 * g: with g 24 the last one ends at 48 + 7 * 32 + 24 = 296 of 336.
constexpr int32_t INPUT_DISPLAY_CELLS = 8;
constexpr int32_t OFFSET_X_LIMIT = 400, OFFSET_Y_LIMIT = 300;
// Offsets from settings.ini are unbounded; a box this far off is off screen
// anyway, and the drawing's own sums stay within int.
constexpr int64_t POSITION_LIMIT = 1 << 24;

int32_t clamp_position(int64_t v) { return int32_t(std::clamp(v, -POSITION_LIMIT, POSITION_LIMIT)); }

// The remainder keeps the sign of the value, so a negative one is moved up: -1 of 6 gives 5. The
// 64-bit parameter leaves room for a step past the int32_t range.
int32_t wrap(int64_t value, int32_t count)
{
    const int64_t r = value % count;
    return int32_t(r < 0 ? r + count : r);
}

// Draws one row per player. With g 24 and p 8 the rows start 8 and 40 below y, and two rows fill
// the 72 that draw_gadget reserves; the two formulas must change together.
void draw_input_display(int32_t x, int32_t y, int32_t g, int32_t rows)
{
    const int32_t p = g / 3;
    const uint32_t accent = ui_accent_colour();
    const game_adapter& a = *fe.adapter;
    for (int32_t j = 1; j <= rows; j++) {
        const int32_t yj = y + p + (j - 1) * (g + p);
        char label[4];
        std::snprintf(label, sizeof label, "%dP", int(j));
        ui_draw_text(fe.renderer, label, x + p, yj - g / 8, 3 * g / 4, 0xFFBEB0AA, ui_align_left);
        int32_t k = 0;
        // k counts the cells drawn, not the inputs passed, so other players' inputs leave no gaps.
        // Inputs beyond the eighth of a player are not shown.
        for (int32_t i = 0; i < a.input_count && k < INPUT_DISPLAY_CELLS; i++) {
            if (a.inputs[i].player != j)
                continue;
            const bool held = (fe.input_word & a.inputs[i].bit) != 0;
            ui_fill_rounded_rect(fe.renderer, x + 2 * g + k * (g + p), yj, g, 3 * g / 4, g / 4,
                                 held ? accent : 0xFF423632);
            k++;
        }
    }
}

// How far the gadgets drawn so far this frame reach from each anchor (the
// six, then negative ones), gaps included.
struct anchor_stacks {
    int32_t reach[GADGET_ANCHOR_COUNT + 1];
};

// Negative anchors share the extra last slot; larger ones wrap, 8 landing in slot 2, as they do in
// gadget_position.
int32_t stack_of(int32_t anchor) { return anchor < 0 ? GADGET_ANCHOR_COUNT : anchor % GADGET_ANCHOR_COUNT; }

// Bottom anchors stack upwards, the others downwards.
bool stacks_upwards(int32_t anchor)
{
    // These are the bottom entries of anchor_names, and the cases of gadget_position that measure
    // from H.
    const int32_t a = stack_of(anchor);
    return a == 2 || a == 3 || a == 5;
}

// The size has to be known before the position, since right and bottom anchors subtract it. Index
// 2 fills no text, so both branches on it must agree.
void draw_gadget(int32_t index, const gadget_setting& placement, anchor_stacks& stacks)
{
    const int32_t g = gadget_text_size(placement.size);
    char text[GADGET_TEXT_CAPACITY];
    int32_t w, h, radius, rows = 0;
    if (index == 2) {
        rows = adapter_player_count(*fe.adapter);
        const int32_t p = g / 3;
        w = 14 * g;
        h = p + rows * (g + p);
        radius = p;
    } else {
        if (index == 0) {
            std::snprintf(text, sizeof text, "%.1f fps", fe.game_fps);
        } else if (index == 1) {
            std::snprintf(text, sizeof text, "%.2f ms", fe.frame_ms_avg);
        } else {
            const gadget_def& def = fe.adapter->gadgets[index - GADGET_BUILTIN_COUNT];
            // Leaving here, before the stack is touched, means a gadget with nothing to say takes
            // up no room at its anchor.
            if (!def.text || !def.text(text, sizeof text))
                return;
            // The text was written by the adapter's function, so the end is made certain here
            // before it is measured.
            text[sizeof text - 1] = 0;
        }
        // The extra g is half a g on either side of the text, and g / 2 in height is a quarter
        // above and below, matching the offsets it is drawn with.
        w = ui_text_width(text, g) + g;
        h = ui_line_height(g) + g / 2;
        radius = g / 3;
    }
    gadget_point at = gadget_position(placement.anchor, placement.offset_x, placement.offset_y, w, h, fe.output_width,
                                      fe.output_height);
    // A gadget sharing its anchor with earlier ones stands past them.
    int32_t& reach = stacks.reach[stack_of(placement.anchor)];
    at.y = clamp_position(stacks_upwards(placement.anchor) ? int64_t(at.y) - reach : int64_t(at.y) + reach);
    // Grows after use, so a gadget is moved by its predecessors and not by itself. A first box 36
    // high shifts the next by 36 and the gap. Its own offset is not counted in.
    reach = clamp_position(int64_t(reach) + h + ui_units(GADGET_GAP_UNITS));
    screen_area_take(at.x, at.y, w, h);
    ui_fill_rounded_rect(fe.renderer, at.x, at.y, w, h, radius, 0xAA0E0A08);
    if (index == 2)
        draw_input_display(at.x, at.y, g, rows);
    else
        ui_draw_text(fe.renderer, text, at.x + g / 2, at.y + g / 4, g, 0xFFF6F2F0, ui_align_left);
}

}  // namespace

const char* gadget_anchor_name(int32_t anchor)
{
    return anchor < 0 ? anchor_names[0] : anchor_names[anchor % GADGET_ANCHOR_COUNT];
}

// Sizes other than 0 and 1 count as Large, just as gadget_text_size gives them 34 units.
const char* gadget_size_name(int32_t size) { return size == 0 || size == 1 ? size_names[size] : size_names[2]; }

int32_t gadget_text_size(int32_t size) { return ui_units(size == 0 ? 18 : size == 1 ? 24 : 34); }

// Clamping the adapter's count at both ends keeps the loops over gadgets within the arrays.
int32_t gadget_count() { return GADGET_BUILTIN_COUNT + std::clamp(fe.adapter->gadget_count, 0, ADAPTER_GADGET_MAX); }

const char* gadget_label(int32_t index)
{
    if (index < GADGET_BUILTIN_COUNT)
        return builtin_labels[index];
    const char* label = fe.adapter->gadgets[index - GADGET_BUILTIN_COUNT].label;
    return label ? label : "";
}

// Right and bottom anchors measure back from the far edge: W 1280, w 200 and a margin of 16 give x
// = 1064. Offsets are added alike at each anchor, so a positive one goes right or down even from
// there.
gadget_point gadget_position(int32_t anchor, int32_t offset_x, int32_t offset_y, int32_t w, int32_t h, int32_t W,
                             int32_t H)
{
    const int32_t m = ui_units(16);
    int64_t x = 0, y = 0;
    switch (anchor % GADGET_ANCHOR_COUNT) {
    case 0:
        x = m;
        y = m;
        break;
    case 1:
        x = W - w - m;
        y = m;
        break;
    case 2:
        x = m;
        y = H - h - m;
        break;
    case 3:
        x = W - w - m;
        y = H - h - m;
        break;
    case 4:
        x = (W - w) / 2;
        y = m;
        break;
    case 5:
        x = (W - w) / 2;
        y = H - h - m;
        break;
    default: break;  // a negative remainder: (0, 0) without a margin
    }
    // ui_scale is a percentage: an offset of 40 at 150 moves the box by 60. The product is 64-bit
    // because stored offsets can be large.
    x += int64_t(offset_x) * fe.ui_scale / 100;
    y += int64_t(offset_y) * fe.ui_scale / 100;
    return gadget_point{clamp_position(x), clamp_position(y)};
}

void gadgets_draw()
{
    const int32_t count = gadget_count();
    // The stacks start empty with each call, and the lowest enabled index stands nearest its
    // anchor.
    anchor_stacks stacks{};
    for (int32_t i = 0; i < count; i++)
        if (fe.settings.gadgets[i].enabled)
            draw_gadget(i, fe.settings.gadgets[i], stacks);
}

void menu_screen_gadgets()
{
    menu_page_header("Gadgets", "Enter: position and size");
    menu_list_alone();
    const int32_t count = gadget_count();
    for (int32_t i = 0; i < count; i++) {
        gadget_setting& g = fe.settings.gadgets[i];
        char value[64];
        if (g.enabled)
            std::snprintf(value, sizeof value, "On  -  %s", gadget_anchor_name(g.anchor));
        else
            std::snprintf(value, sizeof value, "Off");
        const char* description = i < 2    ? nullptr
                                  : i == 2 ? "Shows the inputs sent to the board each frame."
                                           : "Read from the game's verified RAM layout.";
        int32_t delta = 0;
        // Activation opens the editor and a step flips the gadget on or off; if both come at once,
        // activation wins.
        if (menu_item_value(gadget_label(i), value, &delta, description)) {
            fe.gadget_editing = i;
            menu_push(screen_gadget_editor);
        } else if (delta) {
            g.enabled = g.enabled ? 0 : 1;
        }
    }
    menu_footer();
    // After the editor has been pushed this page is no longer on top, and a back press must not
    // close the editor.
    if (fe.menu_input.back && menu_top() == screen_gadgets) {
        settings_write_all();
        menu_pop();
    }
}

void menu_screen_gadget_editor()
{
    const int32_t index = fe.gadget_editing;
    // The count depends on the adapter, so an index kept from earlier is checked before it is
    // used.
    if (index < 0 || index >= gadget_count()) {
        menu_pop();
        return;
    }
    gadget_setting& g = fe.settings.gadgets[index];
    menu_page_header(gadget_label(index), nullptr);
    char offset_x[16], offset_y[16];
    std::snprintf(offset_x, sizeof offset_x, "%+d", int(g.offset_x));
    std::snprintf(offset_y, sizeof offset_y, "%+d", int(g.offset_y));
    // Activation counts as a step right.
    int32_t d = 0;
    // Captures d by reference, so it reads the step of the row just drawn.
    const auto step = [&d] { return d ? d : 1; };
    bool changed = false;
    if (menu_item_value("Enabled", g.enabled ? "On" : "Off", &d, nullptr) || d) {
        g.enabled = g.enabled ? 0 : 1;
        changed = true;
    }
    if (menu_item_value("Position", gadget_anchor_name(g.anchor), &d, nullptr) || d) {
        g.anchor = wrap(int64_t(g.anchor) + step(), GADGET_ANCHOR_COUNT);
        changed = true;
    }
    if (menu_item_value("Size", gadget_size_name(g.size), &d, nullptr) || d) {
        g.size = wrap(int64_t(g.size) + step(), GADGET_SIZE_COUNT);
        changed = true;
    }
    // Worked on in 64 bits, so adding a step to an extreme stored value cannot overflow before the
    // clamp.
    int64_t x = g.offset_x, y = g.offset_y;
    if (menu_item_value("Offset X", offset_x, &d, "Fine horizontal adjustment in UI pixels.") || d) {
        x += 8 * step();
        changed = true;
    }
    if (menu_item_value("Offset Y", offset_y, &d, nullptr) || d) {
        y += 8 * step();
        changed = true;
    }
    if (changed) {
        // A change to another row brings the offsets into range as well; without a change, large
        // stored ones stay. The vertical limit is no multiple of 8, so 296 steps to 300 and back
        // to 292.
        g.offset_x = int32_t(std::clamp<int64_t>(x, -OFFSET_X_LIMIT, OFFSET_X_LIMIT));
        g.offset_y = int32_t(std::clamp<int64_t>(y, -OFFSET_Y_LIMIT, OFFSET_Y_LIMIT));
    }
    menu_footer();
    if (fe.menu_input.back && menu_top() == screen_gadget_editor) {
        settings_write_all();
        menu_pop();
    }
}
