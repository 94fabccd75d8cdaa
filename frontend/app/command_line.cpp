/*
 * Turns argv into an fe_options in one pass from left to right, and prints the usage text. The
 * pass first settles whether an argument needs a value and whether the next one can serve as it,
 * then stores the value through the number readers. Those write their result only on success, so a
 * refused number leaves the field alone. The strings in the result point into argv, which must
 * outlive it.
 */
#include "frontend/app/command_line.h"

#include <cctype>
#include <climits>
#include <cstring>

bool fe_parse_int(const char* text, int32_t* out)
{
    const char* p = text;
    // The cast keeps bytes above 127 from reaching the ctype functions as negative values, which
    // is undefined.
    while (isspace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!isdigit(static_cast<unsigned char>(*p)))
        return false;
    int64_t value = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so no length of input can overflow the 64 bits. One above
        // INT32_MAX still passes here, because "-2147483648" has that magnitude; an unsigned
        // "2147483648" is refused after the loop.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// "WxH": two numbers joined by 'x', as "%dx%d" reads them.
static bool parse_window_size(const char* text, int32_t* w, int32_t* h)
{
    // fe_parse_int ignores what follows the digits, so "12ax800" would give width 12; the walk
    // below stops at 'a', short of the 'x', and refuses it.
    const char* x = strchr(text, 'x');
    if (!x || !fe_parse_int(text, w))
        return false;
    // The width must be exactly the text before the 'x' (blanks and sign aside).
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p)))
        p++;
    if (*p == '+' || *p == '-')
        p++;
    while (isdigit(static_cast<unsigned char>(*p)))
        p++;
    // When only the height fails, *w has already been written, so the caller passes locals.
    return p == x && fe_parse_int(x + 1, h);
}

// A lone "-" is an option. An empty argument is a value, and its arg[1] is not read.
bool fe_is_option(const char* arg) { return arg[0] == '-' && !isdigit(static_cast<unsigned char>(arg[1])); }

bool fe_parse_frame_count(const char* text, int32_t* out)
{
    if (!isdigit(static_cast<unsigned char>(*text)))
        return false;
    int64_t value = 0;
    for (const char* p = text; *p; p++) {
        if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
        value = value * 10 + (*p - '0');
        // Each digit starts from at most INT32_MAX, so the multiplication cannot overflow.
        if (value > INT32_MAX)
            return false;
    }
    // Zero is refused because fe_options uses it for no limit; "007" reads as 7.
    if (value < 1)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Keep this list in step with the value branches in fe_parse_command_line: the last of them takes
// any name not matched before it as "--frames".
static bool takes_value(const char* a)
{
    static const char* const options[] = {"--rom",   "--profile", "--state",  "--screenshot",
                                          "--scale", "--window",  "--rotate", "--frames"};
    for (const char* option : options)
        if (!strcmp(a, option))
            return true;
    return false;
}

// Lets the parser call note without a test each time; fe_main's first pass runs this way, before
// the log is open.
static void silent(const char*, ...) {}

fe_options fe_parse_command_line(int argc, char** argv, bool hosting_set, fe_note_fn note)
{
    if (!note)
        note = silent;
    fe_options o;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // The next argument, when it is a value rather than an option.
        const char* next = i + 1 < argc && !fe_is_option(argv[i + 1]) ? argv[i + 1] : nullptr;
        const bool value_wanted = takes_value(a) || (hosting_set && !strcmp(a, "--version"));
        // Only the option is skipped: in "--rom --fullscreen" the second argument is still read on
        // the next turn.
        if (value_wanted && !next) {
            // Recorded instead of noted, since fe_main ends the run on it.
            if (!strcmp(a, "--frames")) {
                if (!o.frames_refused) {
                    o.frames_refused = 1;
                    o.frames_value = i + 1 < argc ? argv[i + 1] : nullptr;
                }
            } else if (i + 1 < argc) {
                note("%s ignored: missing its value (%s is an option)", a, argv[i + 1]);
            } else {
                note("%s ignored: missing its value", a);
            }
            continue;
        }
        int32_t n = 0;
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            // Arguments after this one are not read.
            o.help = 1;
            return o;
        }
        if (!strcmp(a, "--fullscreen")) {
            o.fullscreen = 1;
        } else if (!strcmp(a, "--windowed")) {
            o.fullscreen = 0;
        } else if (!strcmp(a, "--portable")) {
            o.portable = 1;
        } else if (!strcmp(a, "--no-menu")) {
            o.no_menu = 1;
        } else if (!strcmp(a, "--version")) {
            // The id is there to skip: a missing one was caught by the value check above.
            if (hosting_set)
                i++;  // the entry has taken the id
        } else if (value_wanted) {
            const char* v = argv[++i];
            if (!strcmp(a, "--rom"))
                o.rom_path = v;
            else if (!strcmp(a, "--profile"))
                o.profile_file = v;
            else if (!strcmp(a, "--state"))
                o.state_file = v;
            else if (!strcmp(a, "--screenshot"))
                o.screenshot_path = v;
            else if (!strcmp(a, "--scale")) {
                if (!fe_parse_int(v, &n))
                    note("--scale %s ignored: not a number", v);
                else if (n <= 0)
                    note("--scale %s ignored: not above 0", v);
                else
                    o.scale = n > 8 ? 8 : n;
            } else if (!strcmp(a, "--window")) {
                int32_t w = 0, h = 0;
                if (parse_window_size(v, &w, &h)) {
                    o.window_w = w;
                    o.window_h = h;
                } else {
                    // A refused size also drops an earlier good one, whereas a refused scale or
                    // rotation keeps it.
                    o.window_w = o.window_h = 0;
                    note("--window %s ignored: not a size (WxH)", v);
                }
            } else if (!strcmp(a, "--rotate")) {
                if (!fe_parse_int(v, &n))
                    note("--rotate %s ignored: not a number", v);
                else if (n < 0)
                    note("--rotate %s ignored: below 0", v);
                else
                    o.rotation = n & 3;
            } else if (fe_parse_frame_count(v, &n)) {  // "--frames"
                o.frames = n;
            } else if (!o.frames_refused) {  // the first count that does not read is the one said
                // A later good count does not clear this, so the run is still refused.
                o.frames_refused = 1;
                o.frames_value = v;
            }
        } else if (a[0] == '-') {
            // A stray "-5" also ends here, though fe_is_option counts it as a value.
            note("ignored option %s", a);
        } else if (!o.rom_path) {
            // A later "--rom" still replaces this path.
            o.rom_path = a;
        } else {
            note("ignored argument %s: a ROM path was given before it", a);
        }
    }
    return o;
}

void fe_print_usage(FILE* out, const char* argv0, const char* rom_hint, const char* const* edition_ids, int count)
{
    fprintf(out, "%s\n", argv0);
    fprintf(out, "  --rom PATH        ROM archive (%s)\n", rom_hint ? rom_hint : "");
    fputs("  --fullscreen      start fullscreen\n"
          "  --windowed        start in a window\n"
          "  --scale N         window size multiple\n"
          "  --window WxH      exact window size (e.g. 1280x800 to preview Steam Deck)\n"
          "  --portable        keep settings and saves beside the executable\n"
          "  --state FILE      load a save-state file at start\n"
          "  --no-menu         start the game immediately\n"
          "  --rotate N        picture rotation in quarter turns (0-3; default: original)\n"
          "  --frames N        quit after N frames (automated checks)\n"
          "  --screenshot FILE write a PNG of the last frame at exit\n"
          "  --profile FILE    use this game profile (JSON) instead of profiles/<id>.json\n",
          out);
    // Without ids, count is not looked at.
    if (!edition_ids)
        return;
    fputs("  --version ID      start with this version:", out);
    for (int i = 0; i < count; i++)
        fprintf(out, " %s", edition_ids[i]);
    fputs("\n                    (--rom then sets that version's ROM)\n", out);
}
