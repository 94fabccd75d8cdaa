/*
 * Turns a JSON profile into changes on the working adapter and a set of feature switches.
 * profile_apply drives it: a path is found, the file is read whole, and one cursor moves through
 * the text while a handler for each object level stores the members it knows and skips the rest.
 * The first error sticks in the cursor and stops the loops, so helpers can fail without unwinding
 * by hand. Values are checked after parsing, then copied or pointed to from fe.working_adapter.
 * Features are resolved last, because they depend on both the adapter's callbacks and the profile.
 */
#include "frontend/game/game_profile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>
#include <sys/stat.h>

#include "frontend/base/frontend_state.h"
#include "platform/file_read.h"
#include "platform/log.h"

namespace {

// Bounds the recursion of json_skip_value, and so the stack it uses. Handlers start it at depth 0,
// so values down to depth 32 are skipped and one at depth 33 is an error.
constexpr int32_t JSON_DEPTH_MAX = 33;
constexpr size_t JSON_NUMBER_MAX = 256;  // longest number text read
// Longer keys are cut to 63 characters. Every known key is shorter than that, so a cut key matches
// none and its value is skipped.
constexpr size_t PROFILE_KEY_SIZE = 64;
constexpr const char* aspect_format_error = "display.aspect must look like \"4:3\"";

// Indexed like profile->features and fe.feature_enabled, so the order has to follow the feature_
// constants that feature_supported switches on. The names are also the JSON keys.
constexpr const char* feature_names[profile_feature_count] = {
    "save_states", "rewind", "nvram", "input_movies", "gadgets", "input_display", "screenshots", "widescreen",
};

// Later calls only set the flag again, so the message stays that of the first cause and not of a
// caller that stumbled over it.
void fail(json_cursor* c, const char* text)
{
    if (!c->failed)
        std::snprintf(c->error, sizeof c->error, "%s", text);
    c->failed = 1;
}

int hex_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

void skip_space(json_cursor* c)
{
    // The cast matters: isspace is undefined for negative values, which plain char gives for bytes
    // above 127 where it is signed.
    while (c->pos < c->end && std::isspace(static_cast<unsigned char>(*c->pos)))
        c->pos++;
}

// The bound is tested first, so this may be called at the end of the text, where it is false for
// any byte.
bool at(const json_cursor* c, char byte) { return c->pos < c->end && *c->pos == byte; }

// Consumes the byte when it is next, else records the error.
bool expect(json_cursor* c, char byte, const char* error)
{
    if (at(c, byte)) {
        c->pos++;
        return true;
    }
    fail(c, error);
    return false;
}

// On a mismatch the cursor stays where it was, so callers can try one word after another. The byte
// behind the word is not looked at; in "truex" the x fails later, where a comma or closing bracket
// is wanted.
bool take_literal(json_cursor* c, const char* word)
{
    size_t n = std::strlen(word);
    if (size_t(c->end - c->pos) < n || std::memcmp(c->pos, word, n) != 0)
        return false;
    c->pos += n;
    return true;
}

// strtod in the C locale over a bounded, terminated copy of the text.
double c_strtod(const char* text, char** stop)
{
    // Made once and kept for the life of the process. With the user's locale instead, "1.5" could
    // stop at the point where a comma is the decimal sign.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, stop, c_locale);
}

// A finite number; "expected a number" otherwise.
bool read_number(json_cursor* c, double* out)
{
    char text[JSON_NUMBER_MAX];
    // The text need not end in a null byte, which strtod relies on, so at most 255 bytes are
    // copied and terminated. What follows the number is copied too and does no harm, as strtod
    // stops there.
    size_t n = size_t(c->end - c->pos);
    if (n > sizeof text - 1)
        n = sizeof text - 1;
    std::memcpy(text, c->pos, n);
    text[n] = '\0';
    char* stop = nullptr;
    double value = c_strtod(text, &stop);
    // strtod also accepts "inf" and "nan" and turns 1e999 into infinity; the finite test refuses
    // all three.
    if (stop == text || !std::isfinite(value)) {
        fail(c, "expected a number");
        return false;
    }
    c->pos += stop - text;
    *out = value;
    return true;
}

// Clamps before converting, because casting a double outside the range of int32_t is undefined.
// 1e12 gives INT32_MAX; in range the fraction is dropped, so 2.9 gives 2. NaN passes both tests,
// so callers hand in only what read_number accepted.
int32_t to_int(double value)
{
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(value);
}

// true (1), false (0) or null (-1); "expected true or false" otherwise.
int32_t read_switch(json_cursor* c)
{
    if (take_literal(c, "true"))
        return 1;
    if (take_literal(c, "false"))
        return 0;
    // null yields the same -1 that parse_profile presets, so it means the same as leaving the key
    // out.
    if (take_literal(c, "null"))
        return -1;
    fail(c, "expected true or false");
    return -1;
}

// The array's size is deduced from the field, so each text is cut to its own field's capacity.
// Without an opening quote the field is left untouched.
template <size_t size>
void read_text(json_cursor* c, char (&field)[size])
{
    if (expect(c, '"', "expected a string"))
        json_read_string(c, field, size);
}

using member_handler = void (*)(json_cursor* c, const char* key, game_profile* profile);

// The members of an object whose "{" is next: each key is read and its value
// handed to the handler, which leaves the cursor behind the value.
void read_object(json_cursor* c, game_profile* profile, member_handler handle)
{
    if (!expect(c, '{', "expected an object"))
        return;
    skip_space(c);
    // The loop below demands a key first, so an empty object has to be taken here.
    if (at(c, '}')) {
        c->pos++;
        return;
    }
    while (!c->failed) {
        skip_space(c);
        char key[PROFILE_KEY_SIZE];
        read_text(c, key);
        // Needed before key is used: when the opening quote was missing, nothing has been written
        // to it.
        if (c->failed)
            return;
        skip_space(c);
        if (!expect(c, ':', "expected ':'"))
            return;
        skip_space(c);
        handle(c, key, profile);
        if (c->failed)
            return;
        skip_space(c);
        if (at(c, ',')) {
            c->pos++;
            // The next round insists on another key, so a comma before the closing brace, as in
            // {"year": 1990,}, is an error.
            continue;
        }
        expect(c, '}', "expected ',' or '}'");
        return;
    }
}

// Takes a plain number such as 1.5, or two numbers with a colon, where "4:3" becomes 4 / 3 =
// 1.333. The range is left to parse_profile.
void read_aspect(json_cursor* c, game_profile* profile)
{
    if (!at(c, '"')) {
        read_number(c, &profile->aspect);
        return;
    }
    // json_read_string expects the opening quote to be behind the cursor.
    c->pos++;
    char text[32];
    json_read_string(c, text, sizeof text);
    if (c->failed)
        return;
    char* stop = nullptr;
    double width = c_strtod(text, &stop);
    // The colon has to follow the width directly. If no digits were read, stop equals text and the
    // height is not tried.
    bool ok = stop != text && *stop == ':';
    double height = 0;
    if (ok) {
        const char* second = stop + 1;
        height = c_strtod(second, &stop);
        ok = stop != second;
    }
    // Written as !(x > 0) so that NaN fails as well as zero and negatives; the division below then
    // never has a zero divisor.
    if (!ok || !(width > 0) || !(height > 0)) {
        fail(c, aspect_format_error);
        return;
    }
    profile->aspect = width / height;
}

void display_member(json_cursor* c, const char* key, game_profile* profile)
{
    double number = 0;
    if (std::strcmp(key, "aspect") == 0)
        read_aspect(c, profile);
    else if (std::strcmp(key, "rotation") == 0) {
        // Any whole number is stored here; patch_adapter decides whether it is a usable angle.
        if (read_number(c, &number))
            profile->rotation = to_int(number);
    } else if (std::strcmp(key, "integer_scale") == 0)
        profile->integer_scale = read_switch(c);
    else
        json_skip_value(c, 0);
}

// Stores 1, 0 or -1 in the slot whose name equals the key. Unknown names are skipped with their
// value, so a misspelt feature keeps its preset of -1.
void features_member(json_cursor* c, const char* key, game_profile* profile)
{
    for (int32_t i = 0; i < profile_feature_count; i++) {
        if (std::strcmp(key, feature_names[i]) == 0) {
            profile->features[i] = read_switch(c);
            return;
        }
    }
    json_skip_value(c, 0);
}

void theme_member(json_cursor* c, const char* key, game_profile* profile)
{
    if (std::strcmp(key, "accent") == 0)
        read_text(c, profile->accent);
    else
        json_skip_value(c, 0);
}

// Handler for the outermost object. The nested objects go back through read_object with their own
// handler, so known members nest only one level deeper. A key that occurs twice is read twice, and
// the later value replaces the earlier one.
void profile_member(json_cursor* c, const char* key, game_profile* profile)
{
    double number = 0;
    if (std::strcmp(key, "id") == 0)
        read_text(c, profile->id);
    else if (std::strcmp(key, "title") == 0)
        read_text(c, profile->title);
    else if (std::strcmp(key, "subtitle") == 0)
        read_text(c, profile->subtitle);
    else if (std::strcmp(key, "manufacturer") == 0)
        read_text(c, profile->manufacturer);
    else if (std::strcmp(key, "rom_hint") == 0)
        read_text(c, profile->rom_hint);
    else if (std::strcmp(key, "year") == 0) {
        // A year may be text or a number: "198?" is kept as written, while 1987 is printed into
        // the same text field.
        if (at(c, '"'))
            read_text(c, profile->year);
        else if (read_number(c, &number))
            std::snprintf(profile->year, sizeof profile->year, "%d", int(to_int(number)));
        else
            std::snprintf(profile->year, sizeof profile->year, "0");
    } else if (std::strcmp(key, "players") == 0) {
        profile->players = read_number(c, &number) ? to_int(number) : 0;
    } else if (std::strcmp(key, "display") == 0)
        read_object(c, profile, display_member);
    else if (std::strcmp(key, "features") == 0)
        read_object(c, profile, features_member);
    else if (std::strcmp(key, "theme") == 0)
        read_object(c, profile, theme_member);
    else
        json_skip_value(c, 0);
}

// Counts the line breaks in front of pos, starting from 1. The result is the line where the cursor
// stopped, which can lie below the line where the faulty value began.
int32_t line_of(const char* data, const char* pos)
{
    int32_t line = 1;
    for (const char* p = data; p < pos; p++)
        line += *p == '\n';
    return line;
}

// A ROM hint is joined onto search folders, so it must name a file there.
bool rom_hint_is_plain_name(const char* hint)
{
    // Both separators are refused whatever the platform. An empty hint would pass, which is why
    // patch_adapter tests for that first.
    return !std::strpbrk(hint, "/\\") && std::strcmp(hint, ".") != 0 && std::strcmp(hint, "..") != 0;
}

// Leaves loaded at 0 and also wipes error and path, so a message must be used before this call.
// The features become 0, not -1; resolve_features therefore looks at loaded before trusting them.
void clear_profile(game_profile* profile) { std::memset(profile, 0, sizeof *profile); }

bool feature_supported(int32_t index)
{
    const game_adapter& a = fe.working_adapter;
    // Rewind and input movies rest on the same three callbacks as save states, so an adapter
    // lacking one of them loses all three features.
    bool states = a.save_state && a.load_state && a.check_state;
    switch (index) {
    case feature_save_states:
    case feature_rewind:
    case feature_input_movies: return states;
    case feature_nvram: return a.nvram_save && a.nvram_load;
    case feature_gadgets:
    case feature_input_display:
    case feature_screenshots: return true;
    default: return false;
    }
}

void resolve_features()
{
    fe.feature_summary[0] = '\0';
    for (int32_t i = 0; i < profile_feature_count; i++) {
        bool supported = feature_supported(i);
        // -1 stands for no wish, either because no profile is loaded or because it does not name
        // the feature. Only an explicit 0 switches a supported feature off.
        int32_t requested = fe.profile.loaded ? fe.profile.features[i] : -1;
        bool enabled = supported && requested != 0;
        // An unsupported feature reads "unsupported" only if the profile asked for it with true;
        // otherwise it is "n/a".
        const char* result = enabled ? "on" : supported ? "off" : requested == 1 ? "unsupported" : "n/a";
        fe.feature_enabled[i] = enabled;
        log_printf("feature %-14s requested=%s supported=%s -> %s", feature_names[i],
                   requested < 0 ? "-"
                   : requested   ? "yes"
                                 : "no",
                   supported ? "yes" : "no", result);
        size_t used = std::strlen(fe.feature_summary);
        // A summary already past 359 characters takes no more entries. The loop goes on, since the
        // remaining features still need their log line and their feature_enabled value.
        if (used > 359)
            continue;
        std::snprintf(fe.feature_summary + used, sizeof fe.feature_summary - used, "%s%s: %s", i == 0 ? "" : ",  ",
                      feature_names[i], result);
    }
}

// Empty texts, an aspect of 0 and a rotation below 0 mean not given and leave the adapter's own
// value. The texts are not copied: rom_hint then points into fe.profile, which must keep its
// content while the adapter is in use.
void patch_adapter()
{
    game_adapter& a = fe.working_adapter;
    const game_profile& p = fe.profile;
    if (p.title[0])
        a.name = p.title;
    if (p.subtitle[0])
        a.subtitle = p.subtitle;
    if (p.rom_hint[0]) {
        if (rom_hint_is_plain_name(p.rom_hint))
            a.rom_hint = p.rom_hint;
        else
            log_printf("profile rom_hint '%s' is not a file name; ignored", p.rom_hint);
    }
    if (p.aspect > 0)
        a.aspect = p.aspect;
    // The player count is only compared and logged, never written to the adapter.
    if (p.players > 0 && p.players != a.players)
        log_printf("profile asks for %d players; the adapter defines %d (adapter wins)", int(p.players),
                   int(a.players));
    if (p.rotation >= 0) {
        if (p.rotation % 90 != 0)
            log_printf("profile rotation %d is not a multiple of 90; ignored", int(p.rotation));
        else
            a.rotation = uint32_t((p.rotation / 90) % 4);
    }
}

}  // namespace

void json_read_string(json_cursor* c, char* out, size_t size)
{
    size_t stored = 0;
    for (;;) {
        if (c->pos >= c->end) {
            // Leaves the loop instead of returning, so that out is still terminated below.
            fail(c, "unterminated string");
            break;
        }
        unsigned char byte = static_cast<unsigned char>(*c->pos++);
        if (byte == '"')
            break;
        // A backslash as the very last byte is taken as it is; the next round then reports the
        // unterminated string.
        if (byte == '\\' && c->pos < c->end) {
            unsigned char escape = static_cast<unsigned char>(*c->pos++);
            switch (escape) {
            case 'n': byte = '\n'; break;
            case 't': byte = '\t'; break;
            case 'r': byte = '\r'; break;
            case 'u': {
                unsigned code = 0;
                for (int digit = 0; digit < 4 && c->pos < c->end && hex_value(*c->pos) >= 0; digit++)
                    code = code * 16 + unsigned(hex_value(*c->pos++));
                byte = code > 127 ? '?' : static_cast<unsigned char>(code);
                break;
            }
            // The quote, backslash and slash stand for themselves, as does any letter without a
            // case above.
            default: byte = escape; break;
            }
        }
        // Reading continues after the buffer is full, because the cursor has to end up behind the
        // closing quote.
        if (out && size > 0 && stored < size - 1)
            out[stored++] = char(byte);
    }
    if (out && size > 0)
        out[stored] = '\0';
}

// Checks the structure while skipping, so a malformed value under an unknown key still rejects the
// profile. It calls itself for each element or member value, one depth further down.
void json_skip_value(json_cursor* c, int32_t depth)
{
    if (c->pos >= c->end) {
        fail(c, "unexpected end");
        return;
    }
    char first = *c->pos;
    if (first == '"') {
        c->pos++;
        json_read_string(c, nullptr, 0);
        return;
    }
    if (first == '[' || first == '{') {
        bool object = first == '{';
        char close = object ? '}' : ']';
        c->pos++;
        skip_space(c);
        if (at(c, close)) {
            c->pos++;
            return;
        }
        while (!c->failed) {
            if (object) {
                skip_space(c);
                if (!expect(c, '"', "expected a string"))
                    return;
                json_read_string(c, nullptr, 0);
                skip_space(c);
                if (c->failed || !expect(c, ':', "expected ':'"))
                    return;
            }
            skip_space(c);
            // Tested only once a container proves not to be empty, so an empty one is still
            // accepted at depth 32.
            if (depth + 1 == JSON_DEPTH_MAX) {
                fail(c, "nesting too deep");
                return;
            }
            json_skip_value(c, depth + 1);
            if (c->failed)
                return;
            skip_space(c);
            if (at(c, ',')) {
                c->pos++;
                continue;
            }
            expect(c, close, "expected ',' or a closing bracket");
            return;
        }
        return;
    }
    if (take_literal(c, "true") || take_literal(c, "null") || take_literal(c, "false"))
        return;
    // Whatever is left must be a number, so stray text here is reported as "expected a number".
    double ignored = 0;
    read_number(c, &ignored);
}

int parse_profile(game_profile* profile, const char* data, size_t length)
{
    // Zero is a real answer for the switches and the rotation, so after the clearing they are set
    // to -1, meaning not given.
    clear_profile(profile);
    for (int32_t& feature : profile->features)
        feature = -1;
    profile->rotation = -1;
    profile->integer_scale = -1;
    json_cursor c{};
    c.pos = data;
    c.end = data + length;
    skip_space(&c);
    read_object(&c, profile, profile_member);
    if (!c.failed) {
        skip_space(&c);
        if (c.pos < c.end)
            fail(&c, "trailing data after the profile object");
    }
    if (c.failed) {
        // Written before anything else touches the cursor: its position supplies the line number.
        std::snprintf(profile->error, sizeof profile->error, "line %d: %s", int(line_of(data, c.pos)), c.error);
        return 0;
    }
    // The cast turns negatives into huge values, -1 into 4294967295, so one comparison refuses
    // them too. 0 passes, being also the value when the key is absent.
    if (uint32_t(profile->players) > 8) {
        std::snprintf(profile->error, sizeof profile->error, "players must be 1-8");
        return 0;
    }
    if (!profile_aspect_allowed(profile->aspect)) {
        std::snprintf(profile->error, sizeof profile->error, "display.aspect is out of range");
        return 0;
    }
    // Set last, so a profile refused at any step above has loaded at 0 even though some fields may
    // be filled.
    profile->loaded = 1;
    return 1;
}

bool profile_aspect_allowed(double aspect)
{
    // For example 4:1 gives 4 and passes, while 21:5 gives 4.2 and does not.
    return aspect == 0 || (aspect >= PROFILE_ASPECT_MIN && aspect <= PROFILE_ASPECT_MAX);
}

int load_profile(game_profile* profile, const char* path)
{
    size_t size = 0;
    char reason[FILE_REFUSAL_CAPACITY] = "";
    char* text = read_file_within(path, PROFILE_FILE_MAX, &size, reason, sizeof reason);
    if (!text) {
        // Comes before the message, which is stored in the profile itself. It is a plain memset
        // and leaves errno as the read set it.
        clear_profile(profile);
        // A file refused for its size says so; others are simply unreadable.
        if (errno == EFBIG)
            std::snprintf(profile->error, sizeof profile->error, "cannot read %s: %s", path, reason);
        else
            std::snprintf(profile->error, sizeof profile->error, "cannot read %s", path);
        return 0;
    }
    int loaded = parse_profile(profile, text, size);
    // The profile holds its own copies of all texts, so the buffer can go as soon as parsing is
    // done.
    std::free(text);
    if (loaded)
        std::snprintf(profile->path, sizeof profile->path, "%s", path);
    return loaded;
}

const char* profile_find(const char* game_id, const char* profile_id, const char* explicit_path, char* out)
{
    char name[96];
    // A given profile id takes the place of the game id, which lets several games name the same
    // file.
    std::snprintf(name, sizeof name, "%s.json", adapter_text_given(profile_id) ? profile_id : game_id);
    if (explicit_path && explicit_path[0] && path_is_file(explicit_path)) {
        std::snprintf(out, PATH_CAPACITY, "%s", explicit_path);
        return out;
    }
    char folder[PATH_CAPACITY];
    // Each candidate is built in out, so after a null result out may hold the last path tried.
    if (fe.data_dir[0] && path_join(folder, sizeof folder, fe.data_dir, "profiles")
        && path_join(out, PATH_CAPACITY, folder, name) && path_is_file(out))
        return out;
    if (!fe.base_path[0])
        return nullptr;
    if (path_join(folder, sizeof folder, fe.base_path, "profiles") && path_join(out, PATH_CAPACITY, folder, name)
        && path_is_file(out))
        return out;
    const char* owner = fe.set ? fe.set->id : fe.working_adapter.id;
    // The text is put directly behind base_path, which therefore has to end in a separator:
    // "/usr/bin/" leads to "/usr/bin/../share/<owner>/profiles". Editions of a set share the set's
    // folder.
    int n = std::snprintf(folder, sizeof folder, "%s../share/%s/profiles", fe.base_path, owner);
    // A result as large as the buffer means the path was cut, and a cut path is not tried.
    if (n > 0 && size_t(n) < sizeof folder && path_join(out, PATH_CAPACITY, folder, name) && path_is_file(out))
        return out;
    return nullptr;
}

void profile_apply(const char* explicit_path)
{
    const game_adapter& a = fe.working_adapter;
    char path[PATH_CAPACITY];
    // A named file that cannot be used is said; the usual folders are searched instead.
    struct stat st;
    // The branches after this one may read st, since they need a non-null path and are reached
    // only when stat succeeded.
    if (explicit_path && (!explicit_path[0] || stat(explicit_path, &st) != 0))
        log_printf("profile file %s not found", explicit_path[0] ? message_path(explicit_path) : "\"\"");
    else if (explicit_path && S_ISDIR(st.st_mode))
        log_printf("profile file %s is a folder", message_path(explicit_path));
    else if (explicit_path && !S_ISREG(st.st_mode))
        log_printf("profile file %s is not a regular file", message_path(explicit_path));
    if (const char* found = profile_find(a.id, a.profile_id, explicit_path, path)) {
        if (load_profile(&fe.profile, found)) {
            log_printf("profile: %s", found);
        } else {
            // Logged before the clearing, which erases the error text along with the half-filled
            // fields.
            log_printf("profile %s rejected: %s (using adapter defaults)", message_path(found), fe.profile.error);
            clear_profile(&fe.profile);
        }
    } else {
        log_printf("profile: none found for '%s' (using adapter defaults)",
                   adapter_text_given(a.profile_id) ? a.profile_id : a.id);
    }
    if (fe.profile.loaded) {
        // A profile without an id is accepted for any game. The check precedes patch_adapter, so a
        // mismatch changes nothing in the adapter.
        if (fe.profile.id[0] && std::strcmp(fe.profile.id, a.id) != 0) {
            log_printf("profile id '%s' does not match game '%s'; ignoring it", fe.profile.id, a.id);
            clear_profile(&fe.profile);
        } else {
            patch_adapter();
        }
    }
    // Runs with or without a profile, as the switches must also be set from the adapter alone.
    resolve_features();
}

const char* profile_feature_name(int32_t index)
{
    return index >= 0 && index < profile_feature_count ? feature_names[index] : "?";
}
