// The menu widgets: page header, list items and footer, laid out from the
// UI scale every frame, and the word wrapper.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "frontend/ui/menu_system.h"
#include "frontend/ui/screen_areas.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/utf8_decode.h"

namespace {

constexpr const char* key_hint = "Enter/A  Select     Esc/B  Back     Left/Right  Change";

// A screen id's entry of a per-screen table (cursor, scroll); ids outside
// the table get the table's scratch entry, so a stray id never reaches past
// the arrays.
int32_t scratch_cursor, scratch_scroll;

int32_t& entry_of(int32_t (&table)[menu_screen_count], int32_t screen, int32_t& scratch)
{
    return screen >= 0 && screen < menu_screen_count ? table[screen] : scratch;
}

int32_t& cursor_of(int32_t screen) { return entry_of(fe.menu.cursor, screen, scratch_cursor); }
int32_t& scroll_of(int32_t screen) { return entry_of(fe.menu.scroll, screen, scratch_scroll); }

void draw(const char* text, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t align)
{
    ui_draw_text(fe.renderer, text, x, y, size, colour, align);
}

bool is_break(char c) { return c == ' ' || c == '/' || c == '\\'; }

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// The key hint's size, and the smallest size the footer's description
// shrinks to before it takes a second line.
int32_t hint_size() { return std::max(ui_units(18), UI_TEXT_MIN_SIZE); }
int32_t description_min_size() { return std::max(ui_units(15), UI_TEXT_MIN_SIZE); }

// The description's room beside the key hint.
int32_t description_room_beside_hint()
{
    return fe.output_width - ui_units(40) - ui_text_width(key_hint, hint_size()) - ui_units(80);
}

// Where the hint leaves the description less than a third of the window
// beside it, the description takes the window's width on two lines above.
bool description_above_hint() { return description_room_beside_hint() < fe.output_width / 3; }

// The longest start of line (len bytes) that fits width and ends before a
// run of at least run blanks; 0 when none does. Leaves it in line.
int32_t fit_before_blanks(char* line, int32_t len, int32_t width, int32_t size, int32_t run)
{
    int32_t at = len;
    while (ui_text_width(line, size) > width) {
        int32_t blanks = 0;
        do {
            while (at > 0 && line[at - 1] != ' ')
                at--;
            for (blanks = 0; at > 0 && line[at - 1] == ' '; blanks++)
                at--;
        } while (at > 0 && blanks < run);
        if (at == 0)
            return 0;
        line[at] = 0;
    }
    return at;
}

// The longest start of text, up to its first line feed, that fits width and
// ends before a run of at least run blanks; without one, the longest ending
// before a single blank; without that, cut by bytes (ui_wrap_line's rule).
// Unlike ui_wrap_line it never breaks at "/". Copies it into line (at least
// 256 bytes) and returns its length.
int32_t wrap_at_blank(const char* text, int32_t width, int32_t size, char* line, int32_t run = 1)
{
    int32_t len = 0;
    while (len < 255 && text[len] && text[len] != '\n')
        len++;
    for (int32_t r = run; r >= 1; r--) {
        std::memcpy(line, text, size_t(len));
        line[len] = 0;
        if (const int32_t at = fit_before_blanks(line, len, width, size, r))
            return at;
    }
    return ui_wrap_line(text, len, width, size, line);
}

const char* skip_blanks(const char* text)
{
    while (*text == ' ' || *text == '\n')
        text++;
    return text;
}

// Text on two lines of width, broken at a blank: at the gap between two
// groups ("controller   Del: clear") when the rest then fits the second
// line, else at the last blank that fits. A rest longer than the second line
// ends at its last whole word and "...". The y below the lines.
int32_t draw_two_lines(const char* text, int32_t x, int32_t y, int32_t width, int32_t size, uint32_t colour)
{
    char line[256 + 3];  // a line and the "..." after it
    const char* rest = skip_blanks(text + wrap_at_blank(text, width, size, line, 2));
    if (ui_text_width(rest, size) > width)
        rest = skip_blanks(text + wrap_at_blank(text, width, size, line));
    draw(line, x, y, size, colour, ui_align_left);
    const int32_t step = ui_line_height(size);
    y += step;
    if (!*rest)
        return y;
    if (ui_text_width(rest, size) <= width) {
        copy_text(line, sizeof line, rest);
    } else {
        const int32_t len = wrap_at_blank(rest, width - ui_text_width("...", size), size, line);
        std::memcpy(line + len, "...", 4);
    }
    draw(line, x, y, size, colour, ui_align_left);
    return y + step;
}

// Bytes of the first character, what the shortest shortening keeps.
size_t first_character_bytes(const char* text)
{
    size_t n = 1;
    while (utf8_is_continuation(text[n]))
        n++;
    return n;
}

}  // namespace

void menu_fit_label(char* label, int32_t width, int32_t* size)
{
    const int32_t smallest = std::max(ui_units(17), UI_TEXT_MIN_SIZE);
    while (ui_text_width(label, *size) > width && *size > smallest)
        --*size;
    const size_t n = std::strlen(label);
    if (n <= 1 || ui_text_width(label, *size) <= width)
        return;
    char original[512];
    copy_text(original, sizeof original, label);
    for (size_t len = n - 1; len >= 1; len--) {
        size_t keep = len > 3 ? len - 3 : len;
        if (len == 1)
            keep = first_character_bytes(original);  // the last resort: one whole character
        else if (utf8_is_continuation(original[keep]))
            continue;
        std::memcpy(label, original, keep);
        if (len > 3)
            std::memcpy(label + keep, "...", 4);
        else
            label[keep] = 0;
        if (len == 1 || ui_text_width(label, *size) <= width)
            return;
    }
}

void ui_shorten_end(char* text, int32_t width, int32_t size)
{
    const size_t n = std::strlen(text);
    if (n <= 4 || ui_text_width(text, size) <= width)
        return;
    const size_t first = first_character_bytes(text);
    for (size_t keep = n - 4; keep >= first; keep--) {
        if (keep > first && utf8_is_continuation(text[keep]))
            continue;
        std::memcpy(text + keep, "...", 4);
        if (keep == first || ui_text_width(text, size) <= width)
            return;
    }
}

void ui_shorten_path(char* text, size_t capacity, int32_t width, int32_t size)
{
    const size_t n = std::strlen(text);
    if (ui_text_width(text, size) <= width)
        return;
    char candidate[512];
    size_t drop = 1;
    for (; drop < n; drop++) {
        if (utf8_is_continuation(text[drop]))
            continue;
        std::snprintf(candidate, sizeof candidate, "...%s", text + drop);
        if (ui_text_width(candidate, size) <= width)
            break;
    }
    std::snprintf(candidate, sizeof candidate, "...%s", text + std::min(drop, n));
    std::snprintf(text, capacity, "%s", candidate);
}

void ui_shorten_middle(char* text, size_t capacity, int32_t width, int32_t size)
{
    const size_t n = std::strlen(text);
    if (ui_text_width(text, size) <= width)
        return;
    const auto continuation = [&](size_t i) { return i < n && utf8_is_continuation(text[i]); };
    char candidate[512];
    for (size_t cut = 1; cut <= n; cut++) {
        // The cut's two sides, moved off any character's inner bytes.
        size_t head = (n - cut + 1) / 2, tail = head + cut;
        while (head > 0 && continuation(head))
            head--;
        while (continuation(tail))
            tail++;
        std::snprintf(candidate, sizeof candidate, "%.*s...%s", int(head), text, text + tail);
        if (ui_text_width(candidate, size) <= width || head == 0)
            break;
    }
    std::snprintf(text, capacity, "%s", candidate);
}

int32_t ui_wrap_line(const char* text, int32_t max_bytes, int32_t width, int32_t size, char* line)
{
    int32_t len = 0;
    while (len < max_bytes && text[len] && text[len] != '\n')
        len++;
    std::memcpy(line, text, size_t(len));
    line[len] = 0;
    while (len > 1 && ui_text_width(line, size) > width) {
        int32_t at = len - 1;
        while (at >= 0 && !is_break(line[at]))
            at--;
        if (at > 1)
            len = at;
        else if (at == 1)
            len = 1;
        else
            len--;
        line[len] = 0;
    }
    return len;
}

int32_t ui_word_wrap(const char* text, int32_t x, int32_t y, int32_t width, int32_t size, int32_t line_step,
                     uint32_t colour, int32_t align)
{
    if (!text)
        return y;
    const char* p = text;
    char line[256];
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        const int32_t len = ui_wrap_line(p, 255, width, size, line);
        if (len > 0)
            draw(line, x, y, size, colour, align);
        p += len;
        y += line_step;
        if (*p == '\n')
            p++;
    }
    return y;
}

void menu_page_header(const char* title, const char* subtitle, subtitle_kind kind)
{
    menu_layout& l = fe.layout;
    const int32_t x0 = ui_units(40), y0 = ui_units(36);
    l.drawing_screen = menu_top();

    const int64_t elapsed = int64_t(fe_seams.counter() - fe.menu.opened_at);
    const double t = elapsed > 0 ? double(elapsed) * 1000.0 / double(fe_seams.counter_frequency()) : 0.0;
    const uint32_t a = t / 160.0 > 1.0 ? 255u : uint32_t(t / 160.0 * 255.0);
    const uint32_t alpha = a << 24;

    char context[200];
    if (fe.set)
        std::snprintf(context, sizeof context, "%s  \xC2\xB7  %s", fe.set->title ? fe.set->title : "",
                      fe.adapter->name ? fe.adapter->name : "");
    else
        copy_text(context, sizeof context, fe.adapter ? fe.adapter->name : "");
    // Every line ends at the right margin, x0 from the window's edge.
    const int32_t room = fe.output_width - 2 * x0;
    ui_shorten_end(context, room, ui_units(22));
    draw(context, x0, y0, ui_units(22), alpha | 0xAC9C96, ui_align_left);
    char title_text[200];
    copy_text(title_text, sizeof title_text, title);
    ui_shorten_end(title_text, room, ui_units(44));
    draw(title_text, x0, y0 + ui_units(30), ui_units(44), alpha | 0xFAF6F4, ui_align_left);
    ui_fill_rect(fe.renderer, x0, y0 + ui_units(86), ui_units(64), ui_units(4),
                 (ui_accent_colour() & 0xFFFFFF) | alpha);
    int32_t list_top = y0 + ui_units(110);
    if (subtitle && *subtitle) {
        const int32_t x = x0 + ui_units(80), y = y0 + ui_units(78), size = ui_units(18);
        const int32_t room = fe.output_width - x - x0;
        const uint32_t colour = alpha | 0xAC9C96;
        char shown[PATH_CAPACITY];
        copy_text(shown, sizeof shown, subtitle);
        if (kind == subtitle_kind::path)
            ui_shorten_path(shown, sizeof shown, room, size);
        if (kind == subtitle_kind::path || ui_text_width(shown, size) <= room) {
            draw(shown, x, y, size, colour, ui_align_left);
        } else {
            const int32_t bottom = draw_two_lines(shown, x, y, room, size, colour);
            list_top = std::max(list_top, bottom + ui_units(10));
        }
    }

    l.item_count = 0;
    l.item_description[0] = 0;
    l.list_x = x0;
    l.list_top = list_top;
    l.list_bottom = fe.output_height - ui_units(70);
    l.description_above = description_above_hint() ? 1 : 0;
    if (l.description_above)
        l.list_bottom -= 2 * ui_line_height(description_min_size()) + ui_units(4);
    l.row_pitch = ui_units(48);
    l.visible_rows = std::max(3, l.row_pitch > 0 ? (l.list_bottom - l.list_top) / l.row_pitch : 3);
    const int32_t right = std::min(std::max(fe.output_width * 46 / 100, ui_units(520)), fe.output_width - ui_units(40));
    l.list_width = right - l.list_x;
    l.row_reach = l.rows_right = right;
}

void menu_list_alone()
{
    // The scroll bar's room (its gap and width) stays inside the margin.
    menu_layout& l = fe.layout;
    l.row_reach = std::max(l.list_x + l.list_width, fe.output_width - ui_units(40) - ui_units(11));
}

namespace {

// Shortened to room: a path (a text with "/" or "\") at its start, so that
// its end stays, anything else at its end.
void shorten_to(char* text, size_t capacity, bool path, int32_t room, int32_t size)
{
    if (path)
        ui_shorten_path(text, capacity, room, size);
    else
        ui_shorten_end(text, room, size);
}

// The selected item's description in the footer: it shrinks towards its
// smallest size. A path that does not fit there is shortened at its start,
// so that its end stays; any other text takes a second line, wrapped at a
// blank, which alone is shortened when the text is longer still. Beside the
// hint its lines start at the hint's top edge; above it they end there.
void draw_description(const char* description, int32_t yf, int32_t step, bool above)
{
    const int32_t W = fe.output_width;
    const int32_t room = above ? W - 2 * ui_units(40) : description_room_beside_hint();
    int32_t size = std::max(ui_units(19), UI_TEXT_MIN_SIZE);
    char text[263];  // 259 bytes of description, room for the leading "..."
    std::snprintf(text, 260, "%s", description);
    const bool path = std::strpbrk(text, "/\\") != nullptr;
    while (ui_text_width(text, size) > room && size > description_min_size())
        size--;
    if (path || ui_text_width(text, size) <= room || room <= 0) {
        shorten_to(text, sizeof text, path, room, size);
        // Above the hint, a line larger than the smallest size ends there too.
        draw(text, ui_units(40), above ? yf - ui_line_height(size) - ui_units(4) : yf, size, 0xFFBEB0AA, ui_align_left);
        return;
    }
    char first[256];
    const int32_t taken = ui_wrap_line(text, 255, room, size, first);
    const char* rest = text + taken;
    while (*rest == ' ' || *rest == '\n')
        rest++;
    char second[263];
    std::snprintf(second, 260, "%s", rest);
    ui_shorten_end(second, room, size);
    const int32_t y = above ? yf - 2 * step - ui_units(4) : yf;
    draw(first, ui_units(40), y, size, 0xFFBEB0AA, ui_align_left);
    draw(second, ui_units(40), y + step, size, 0xFFBEB0AA, ui_align_left);
}

}  // namespace

bool menu_side_panel(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (x < fe.layout.list_x + fe.layout.list_width)
        return false;
    screen_panel_add(x, y, w, h);
    return true;
}

void (*menu_item_watch)(const char* label, const char* value, int32_t enabled);

namespace {

// The value as its row shows it: with the arrows of a left/right change.
void value_shown(char* out, size_t size, const char* value, bool arrows)
{
    if (arrows)
        std::snprintf(out, size, "<  %s  >", value);
    else
        copy_text(out, size, value);
}

// The selected item's description for the footer, in its 255 bytes: a
// path longer keeps its end behind "...", the part the footer shows of a
// path, rather than being cut at its end like any other text.
void keep_description(const char* description)
{
    char* kept = fe.layout.item_description;
    const size_t capacity = sizeof fe.layout.item_description, length = std::strlen(description);
    if (length < capacity || !std::strpbrk(description, "/\\")) {
        copy_text(kept, capacity, description);
        return;
    }
    const char* end = description + length - (capacity - 4);
    while (utf8_is_continuation(*end))
        end++;
    std::snprintf(kept, capacity, "...%s", end);
}

// One list item. A path value is shortened at its start, any other at its
// end. Where the screen lets its rows widen, a row whose value does not fit
// is as wide as its label and value need (up to row_reach); the value as it
// shows when selected decides, so the row keeps its width as the cursor moves.
int32_t list_item(const char* label, const char* value, bool path, int32_t enabled, int32_t* delta,
                  const char* description)
{
    menu_layout& l = fe.layout;
    const menu_input_state& in = fe.menu_input;
    const int32_t i = l.item_count++;
    if (delta)
        *delta = 0;
    if (menu_item_watch)
        menu_item_watch(label, value, enabled);
    int32_t& cursor = cursor_of(l.drawing_screen);
    const int32_t sc = scroll_of(l.drawing_screen);
    if (i < sc || i - sc >= l.visible_rows)
        return 0;

    const int32_t y = l.list_top + (i - sc) * l.row_pitch;
    const int32_t h = l.row_pitch - ui_units(6);
    char value_text[300];
    int32_t width = l.list_width;
    if (value && l.row_reach > l.list_x + l.list_width) {
        value_shown(value_text, sizeof value_text, value, enabled && delta);
        const int32_t needed =
            ui_text_width(value_text, ui_units(22)) + ui_units(48) + ui_text_width(label, ui_units(24));
        width = std::clamp(needed, l.list_width, l.row_reach - l.list_x);
    }
    l.rows_right = std::max(l.rows_right, l.list_x + width);
    const bool on_row =
        l.list_x <= in.pointer_x && in.pointer_x < l.list_x + width && y <= in.pointer_y && in.pointer_y < y + h;
    // A click is a pointer's act on its own: it selects the enabled row it
    // falls on, wherever the cursor stood.
    if (on_row && (in.pointer_moved || (in.click && enabled)))
        cursor = i;
    const bool selected = i == cursor;
    const uint32_t accent = ui_accent_colour();

    if (selected) {
        float& hl = fe.menu.highlight_y;
        if (hl < 0)
            hl = float(y);
        else
            hl += (float(y) - hl) * 0.35f;
        const int32_t hy = int32_t(hl + 0.5f);
        const uint32_t r = (accent & 0xFF) / 5 + 20, g = (accent >> 8 & 0xFF) / 5 + 22,
                       b = (accent >> 16 & 0xFF) / 5 + 30;
        ui_fill_rounded_rect(fe.renderer, l.list_x - ui_units(12), hy, width + ui_units(12), h, ui_units(8),
                             235u << 24 | b << 16 | g << 8 | r);
        ui_fill_rect(fe.renderer, l.list_x - ui_units(12), hy + ui_units(8), ui_units(4), h - ui_units(16), accent);
        if (description)
            keep_description(description);
    }

    const uint32_t disabled = 0xFF706460;
    const uint32_t label_colour = !enabled ? disabled : selected ? 0xFFFFFFFF : 0xFFDCD2CE;
    const uint32_t value_colour = !enabled ? disabled : selected ? accent : 0xFFB6A6A0;

    int32_t value_space = 0;
    if (value) {
        value_shown(value_text, sizeof value_text, value, selected && enabled && delta);
        const int32_t room = width - ui_units(48) - std::min(ui_text_width(label, ui_units(24)), width * 45 / 100);
        if (path)
            ui_shorten_path(value_text, sizeof value_text, room, ui_units(22));
        else
            ui_shorten_end(value_text, room, ui_units(22));
        value_space = ui_text_width(value_text, ui_units(22)) + ui_units(32);
    }

    char label_text[300];
    copy_text(label_text, sizeof label_text, label);
    int32_t size = ui_units(24);
    const int32_t label_room = width - ui_units(16) - value_space;
    menu_fit_label(label_text, label_room, &size);

    draw(label_text, l.list_x + ui_units(8), y + (h - ui_line_height(size)) / 2, size, label_colour, ui_align_left);
    if (value)
        draw(value_text, l.list_x + width - ui_units(16), y + (h - ui_line_height(ui_units(24))) / 2, ui_units(22),
             value_colour, ui_align_right);

    if (!selected || !enabled || l.drawing_screen != menu_top())
        return 0;
    if (delta) {
        if (in.left)
            *delta = -1;
        if (in.right)
            *delta = 1;
    }
    return in.accept || (in.click && on_row) ? 1 : 0;
}

}  // namespace

int32_t menu_item_value(const char* label, const char* value, int32_t* delta, const char* description)
{
    return list_item(label, value, false, 1, delta, description);
}

int32_t menu_item_enabled(const char* label, const char* value, int32_t enabled, int32_t* delta,
                          const char* description)
{
    return list_item(label, value, false, enabled, delta, description);
}

int32_t menu_item_path(const char* label, const char* path, int32_t enabled, const char* description)
{
    return list_item(label, path, true, enabled, nullptr, description);
}

void menu_footer()
{
    const menu_layout& l = fe.layout;
    const menu_input_state& in = fe.menu_input;
    const int32_t n = l.item_count, r = l.visible_rows;
    if (n == 0 || l.drawing_screen != menu_top())
        return;
    int32_t& cursor = cursor_of(l.drawing_screen);
    int32_t& scroll = scroll_of(l.drawing_screen);

    int64_t cur = int64_t(cursor) - in.wheel;
    if (in.up)
        cur -= 1;
    if (in.down)
        cur += 1;
    if (in.page_up)
        cur -= r;
    if (in.page_down)
        cur += r;
    if (cur >= n)
        cur = in.down && !in.page_down ? 0 : n - 1;
    if (cur < 0)
        cur = in.up && !in.page_up ? n - 1 : 0;
    cursor = int32_t(cur);
    if (cursor < scroll)
        scroll = cursor;
    if (cursor >= scroll + r)
        scroll = cursor - r + 1;
    if (scroll > n - r)
        scroll = std::max(0, n - r);

    const int32_t W = fe.output_width, H = fe.output_height;
    if (n > r) {
        const int32_t track = l.list_bottom - l.list_top;
        const int32_t x = l.rows_right + ui_units(8);
        ui_fill_rect(fe.renderer, x, l.list_top, ui_units(3), track, 0xFF382C28);
        ui_fill_rect(fe.renderer, x, l.list_top + scroll * track / n, ui_units(3), r * track / n, ui_accent_colour());
    }
    const int32_t yf = H - ui_units(52);
    const int32_t step = ui_line_height(description_min_size());
    const int32_t band_top = (l.description_above ? yf - 2 * step - ui_units(4) : yf) - ui_units(10);
    ui_fill_rect(fe.renderer, 0, band_top, W, 1, 0xFF382C28);
    screen_area_take(0, band_top, W, H - band_top);
    draw(key_hint, W - ui_units(40), yf, hint_size(), 0xFF82746E, ui_align_right);
    if (l.item_description[0])
        draw_description(l.item_description, yf, step, l.description_above != 0);
}