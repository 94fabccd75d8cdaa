// The menu stack, the UI scale and accent colour, and the three notices.
#include "frontend/ui/menu_system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/audio/audio_output.h"
#include "frontend/base/frontend_state.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/host/host_seams.h"
#include "frontend/ui/longest_fitting.h"
#include "frontend/ui/ui_draw.h"
#include "platform/log.h"

// Keeps the stack of menu screens in fe.menu, derives the UI scale and accent colour, and formats
// the toast, message box and question into buffers in fe. Each notice also records where the path
// in its text lies, so that fitting the text to a width can shorten the path first. One toast
// shows at a time until its counter time runs out, with a single place behind it for a lasting
// one, which ui_toast_advance brings back. The message box and the question are screens of the
// stack like the others.
const char* const accent_names[ACCENT_CHOICE_COUNT] = {
    "Azure", "Amber", "Crimson", "Jade", "Violet", "Silver", "Per profile",
};

namespace {

// In the row order of accent_names, without "Per profile", which has no colour of its own. Red is
// the lowest byte: Azure, 0xFFFF9C40, is red 0x40, green 0x9C, blue 0xFF.
constexpr uint32_t accent_colours[ACCENT_CHOICE_COUNT - 1] = {
    0xFFFF9C40, 0xFF2EB0FF, 0xFF5848EC, 0xFF84CE40, 0xFFFF70A8, 0xFFECE6E6,
};

void restart_fade()
{
    // A negative position makes list_item put the highlight straight on the selected row instead
    // of easing it there from the last screen's row.
    fe.menu.highlight_y = -1.0f;
    fe.menu.opened_at = fe_seams.counter();
}

}  // namespace

int32_t menu_top() { return fe.menu.depth > 0 ? fe.menu.ids[fe.menu.depth - 1] : screen_main_menu; }

void menu_push(int32_t id)
{
    if (fe.menu.depth < MENU_STACK_MAX)
        fe.menu.ids[fe.menu.depth++] = id;
    restart_fade();
}

void menu_pop()
{
    // Popping the last screen leaves menu_active as it is; menu_top then answers screen_main_menu.
    if (fe.menu.depth > 0)
        fe.menu.depth--;
    restart_fade();
}

void menu_open(int32_t id)
{
    fe.menu_active = 1;
    fe.menu.depth = 1;
    fe.menu.ids[0] = id;
    restart_fade();
    if (id == screen_save_state || id == screen_load_state)
        fe.slot_index_stale = 1;
    fe_input_clear();
    audio_clear();
    audio_pause(true);
}

int32_t ui_scale_for(int32_t width, int32_t height)
{
    // The tighter side decides, with a floor of 45: 1280x720 gives min(100, 94) = 94, and 640x360
    // gives min(50, 47) = 47.
    return std::max(45, std::min(width * 100 / 1280, height * 100 / 760));
}

// The division drops the fraction: at scale 94, 17 units are 1598 / 100 = 15 pixels.
int32_t ui_units(int32_t n) { return n * fe.ui_scale / 100; }

uint32_t ui_accent_colour()
{
    int32_t accent = fe.settings.accent;
    if (accent == ACCENT_CHOICE_COUNT - 1)
        accent = fe.profile.loaded ? ui_accent_named(fe.profile.accent) : 0;
    return ui_accent_row(accent);
}

uint32_t ui_accent_row(int32_t accent)
{
    return accent_colours[accent >= 0 && accent < ACCENT_CHOICE_COUNT - 1 ? accent : 0];
}

int32_t ui_accent_named(const char* name)
{
    // Stops short of "Per profile", so a profile with that name as its accent gets row 0 and the
    // result is always a row of accent_colours.
    for (int32_t i = 0; i < ACCENT_CHOICE_COUNT - 1; i++)
        if (std::strcmp(name, accent_names[i]) == 0)
            return i;
    return 0;
}

namespace {

// The toast in toast_text shown from now on for two seconds.
void show_toast(int32_t path_at, int32_t path_length, bool lasting)
{
    fe.toast_path_at = path_at;
    fe.toast_path_length = path_length;
    fe.toast_until = fe_seams.counter() + 2 * fe_seams.counter_frequency();
    fe.toast_lasting = lasting ? 1 : 0;
}

bool toast_shown() { return fe.toast_text[0] && fe_seams.counter() <= fe.toast_until; }

// A lasting toast still shown waits behind the toast that takes its place.
void keep_lasting_toast()
{
    // Has to run before the new text is written, because it copies the old one out of
    // fe.toast_text. There is one waiting place, so a later lasting toast replaces one already
    // waiting.
    if (!fe.toast_lasting || !toast_shown())
        return;
    toast_notice& next = fe.toast_next;
    std::memcpy(next.text, fe.toast_text, sizeof next.text);
    next.path_at = fe.toast_path_at;
    next.path_length = fe.toast_path_length;
}

void toast(bool lasting, const char* format, va_list args)
{
    keep_lasting_toast();
    // The log has the notice with its path whole (as far as a line holds).
    char line[LOG_MESSAGE_MAX + 1];
    message_target texts[2] = {{fe.toast_text, sizeof fe.toast_text}, {line, sizeof line}};
    message_vformat(texts, 2, format, args);
    show_toast(texts[0].path_at, texts[0].path_length, lasting);
    // Passed as an argument, since a percent sign in the finished text would otherwise be read as
    // a format.
    log_printf("%s", line);
}

}  // namespace

void ui_toast(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    toast(false, format, args);
    va_end(args);
}

void ui_toast_lasting(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    toast(true, format, args);
    va_end(args);
}

void ui_toast_logged(const char* format, ...)
{
    keep_lasting_toast();
    message_target shown{fe.toast_text, sizeof fe.toast_text};
    va_list args;
    va_start(args, format);
    message_vformat(&shown, 1, format, args);
    va_end(args);
    show_toast(shown.path_at, shown.path_length, false);
}

void ui_toast_advance()
{
    toast_notice& next = fe.toast_next;
    if (!next.text[0] || toast_shown())
        return;
    std::memcpy(fe.toast_text, next.text, sizeof fe.toast_text);
    // Emptying the text frees the waiting place; otherwise the same toast would return each time
    // its two seconds ran out.
    next.text[0] = 0;
    // Still lasting: a toast given before it has had its time brings it back once more.
    show_toast(next.path_at, next.path_length, true);
}

void ui_fit_notice_by(char* text, size_t capacity, int32_t path_at, int32_t path_length,
                      bool (*fits)(const char* text, const void* context), const void* context)
{
    if (fits(text, context))
        return;
    const size_t n = std::strlen(text);
    // The path must lie wholly inside the text and leave room for its terminator in the buffers
    // below; otherwise the text is left alone.
    if (path_at < 0 || path_length <= 0 || size_t(path_at) + size_t(path_length) > n
        || size_t(path_length) >= NOTICE_FIT_MAX)
        return;
    char path[NOTICE_FIT_MAX], shown[NOTICE_FIT_MAX], candidate[3 * NOTICE_FIT_MAX];
    std::memcpy(path, text + path_at, size_t(path_length));
    path[path_length] = 0;
    const char* after = text + path_at + path_length;
    // Each call rebuilds candidate for its own max, so after the search it is called once more
    // with the length found, before candidate is copied out.
    const auto shorten = [&](size_t max) {
        path_shorten_middle(shown, sizeof shown, path, max);
        std::snprintf(candidate, sizeof candidate, "%.*s%s%s", int(path_at), text, shown, after);
        return fits(candidate, context);
    };
    // The most of the path that fits: a shorter path never takes more room,
    // so the longest that fits is found by halving.
    const size_t longest = longest_fitting(0, size_t(path_length) - 1, shorten);
    // Where the rest alone does not fit, the path is not what overflows: the
    // text stays as it is.
    if (shorten(longest))
        std::snprintf(text, capacity, "%s", candidate);
}

void ui_fit_notice(char* text, size_t capacity, int32_t path_at, int32_t path_length, int32_t width, int32_t size)
{
    // The fits callback is a plain function pointer and cannot capture, so width and size reach it
    // through the context pointer.
    struct room {
        int32_t width, size;
    } const r{width, size};
    const auto fits = [](const char* t, const void* c) {
        const room& r = *static_cast<const room*>(c);
        return ui_text_width(t, r.size) <= r.width;
    };
    ui_fit_notice_by(text, capacity, path_at, path_length, fits, &r);
    // Changes nothing if the text now fits; otherwise the whole notice gives way in its middle.
    ui_shorten_middle(text, capacity, width, size);
}

int32_t ui_wrapped_lines(const char* text, int32_t width, int32_t size)
{
    char line[256];
    int32_t lines = 0;
    // Takes the same steps as ui_word_wrap, and the two must change together. An empty line counts
    // but a final line feed adds none: "a\n\nb" is 3 lines, "a\n" is 1.
    for (const char* p = text; *p;) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        p += ui_wrap_line(p, sizeof line - 1, width, size, line);
        lines++;
        if (*p == '\n')
            p++;
    }
    return lines;
}

void ui_toast_failure_once(int32_t* shown, int cause, const char* what)
{
    // Causes 5, 5, 0, 5 in successive calls give a toast on the first and the last: the 0 clears
    // the memory.
    if (cause != 0 && cause != *shown)
        ui_toast("%s not saved: %s", what, std::strerror(cause));
    *shown = cause;
}

void ui_tell_settings_write()
{
    // Once the notices of start-up have had their time.
    if (fe.settings_read_notice[0] && !fe.settings_read_told
        && (!fe.toast_text[0] || fe_seams.counter() > fe.toast_until)) {
        ui_toast_logged("%s", fe.settings_read_notice);
        fe.settings_read_told = 1;
    }
    ui_toast_failure_once(&fe.settings_write_cause, fe.settings_write_outcome, "Settings");
}

void ui_error_box(const char* title, const char* format, ...)
{
    std::snprintf(fe.box_title, sizeof fe.box_title, "%s", title);
    // The box keeps the text's own line breaks; the log line has them escaped.
    char line[LOG_MESSAGE_MAX + 1];
    // Measured on the copy in box_title, which may have been cut, so that title, separator and
    // text together fill at most LOG_MESSAGE_MAX bytes. The title "Error" reserves 7.
    const size_t title_length = std::strlen(fe.box_title) + 2;  // and ": "
    message_target texts[2] = {{fe.box_text, sizeof fe.box_text, false}, {line, sizeof line - title_length}};
    va_list args;
    va_start(args, format);
    message_vformat(texts, 2, format, args);
    va_end(args);
    fe.box_path_at = texts[0].path_at;
    fe.box_path_length = texts[0].path_length;
    log_printf("%s: %s", fe.box_title, line);
    // Over an open menu the box is pushed, so closing it returns to the screen below; during play
    // menu_open also releases the inputs and pauses the audio.
    if (fe.menu_active)
        menu_push(screen_message_box);
    else
        menu_open(screen_message_box);
}

void ui_confirm_open(int32_t action, int32_t value, const char* format, ...)
{
    message_target question{fe.confirm_text, sizeof fe.confirm_text};
    va_list args;
    va_start(args, format);
    message_vformat(&question, 1, format, args);
    va_end(args);
    fe.confirm_path_at = question.path_at;
    fe.confirm_path_length = question.path_length;
    fe.confirm_action = action;
    fe.confirm_value = value;
    // The cursor is kept per screen, so without this the question would open on the row chosen
    // last time.
    fe.menu.cursor[screen_confirm] = 1;
    menu_push(screen_confirm);
}
