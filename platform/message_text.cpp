#include "platform/message_text.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstring>

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes one byte takes escaped.
size_t escaped_cost(char c)
{
    if (c == '\n' || c == '\r' || c == '\t')
        return 2;
    return is_control(static_cast<unsigned char>(c)) ? 4 : 1;
}

size_t escaped_length(const char* text, size_t n)
{
    size_t length = 0;
    for (size_t i = 0; i < n; i++)
        length += escaped_cost(text[i]);
    return length;
}

// Appends text[0, n) escaped to out at *at (room for max bytes in all),
// stopping before the escape or UTF-8 character that does not fit.
void append_escaped(char* out, size_t* at, size_t max, const char* text, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const char c = text[i];
        size_t character = 1;  // the bytes of a UTF-8 character go together
        while (i + character < n && is_continuation(text[i + character]))
            character++;
        const size_t cost = is_continuation(c) ? 1 : escaped_cost(c);
        if (*at + (cost > 1 ? cost : character) > max)
            return;
        if (c == '\n' || c == '\r' || c == '\t') {
            out[(*at)++] = '\\';
            out[(*at)++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (cost == 4) {
            std::snprintf(out + *at, 5, "\\x%02x", static_cast<unsigned char>(c));
            *at += 4;
        } else {
            std::memcpy(out + *at, text + i, character);
            *at += character;
            i += character - 1;
        }
    }
}

// The first n bytes of text whose escaped form takes at most max bytes,
// ended on a character's first byte.
size_t head_within(const char* text, size_t n, size_t max)
{
    size_t head = 0, cost = 0;
    while (head < n && cost + escaped_cost(text[head]) <= max)
        cost += escaped_cost(text[head++]);
    while (head > 0 && head < n && is_continuation(text[head]))
        head--;
    return head;
}

// Where the last bytes of text[0, n) whose escaped form takes at most max
// bytes start, on a character's first byte.
size_t tail_within(const char* text, size_t n, size_t max)
{
    size_t tail = n, cost = 0;
    while (tail > 0 && cost + escaped_cost(text[tail - 1]) <= max)
        cost += escaped_cost(text[--tail]);
    while (tail < n && is_continuation(text[tail]))
        tail++;
    return tail;
}

// A marked path: the caller's text, and what the message being formatted
// shows of it. Each thread marks its own.
constexpr size_t SHOWN_CAPACITY = 2048;
struct marked_path {
    const char* path;
    char shown[SHOWN_CAPACITY];
};
thread_local marked_path marks[MESSAGE_PATHS_MAX];
thread_local int mark_count = 0;

// A message formatted once, cut where a target could never hold it.
constexpr size_t FORMATTED_CAPACITY = 4096;

int format_raw(char* out, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(out, FORMATTED_CAPACITY, format, copy);
    va_end(copy);
    return n;
}

// Gives each mark the room it may take of room in all: a path that needs
// less than an even share leaves the rest to the longer ones.
void share_room(size_t room, size_t* given)
{
    size_t need[MESSAGE_PATHS_MAX];
    int order[MESSAGE_PATHS_MAX];
    for (int i = 0; i < mark_count; i++) {
        need[i] = text_escaped_length(marks[i].path);
        order[i] = i;
    }
    for (int k = 1; k < mark_count; k++)  // the shortest need first
        for (int j = k; j > 0 && need[order[j]] < need[order[j - 1]]; j--)
            std::swap(order[j], order[j - 1]);
    for (int k = 0; k < mark_count; k++) {
        const int i = order[k];
        given[i] = std::min({need[i], room / size_t(mark_count - k), SHOWN_CAPACITY - 1});
        room -= given[i];
    }
}

void format_target(message_target& target, const char* format, va_list args)
{
    target.path_at = -1;
    target.path_length = 0;
    if (target.size == 0)
        return;
    char formatted[FORMATTED_CAPACITY];
    const size_t max = target.size - 1;
    if (mark_count > 0) {
        // The message without its paths tells the room they have.
        for (int i = 0; i < mark_count; i++)
            marks[i].shown[0] = 0;
        const int n = format_raw(formatted, format, args);
        size_t rest = n < 0 ? max : size_t(n);
        if (target.one_line && rest < FORMATTED_CAPACITY)
            rest = text_escaped_length(formatted);
        size_t given[MESSAGE_PATHS_MAX];
        share_room(rest < max ? max - rest : 0, given);
        for (int i = 0; i < mark_count; i++)
            path_shorten_middle(marks[i].shown, sizeof marks[i].shown, marks[i].path, given[i]);
    }
    char without[FORMATTED_CAPACITY];
    if (mark_count == 1)
        std::memcpy(without, formatted, sizeof formatted);
    if (format_raw(formatted, format, args) < 0)
        formatted[0] = 0;
    size_t at = 0;
    const size_t length = std::strlen(formatted);
    if (target.one_line) {
        append_escaped(target.text, &at, max, formatted, length);
    } else {
        at = std::min(length, max);
        while (at > 0 && at < length && is_continuation(formatted[at]))
            at--;
        std::memcpy(target.text, formatted, at);
    }
    target.text[at] = 0;
    // The path stands where the message with it first differs from the
    // message without it.
    if (mark_count == 1 && marks[0].shown[0]) {
        size_t differ = 0;
        while (formatted[differ] && formatted[differ] == without[differ])
            differ++;
        const size_t start = target.one_line ? escaped_length(formatted, differ) : differ;
        const size_t shown = std::strlen(marks[0].shown);
        if (start + shown <= at) {
            target.path_at = int(start);
            target.path_length = int(shown);
        }
    }
}

}  // namespace

size_t text_escaped_length(const char* text) { return escaped_length(text, std::strlen(text)); }

size_t text_escape(char* out, size_t size, const char* text)
{
    if (size == 0)
        return 0;
    size_t at = 0;
    append_escaped(out, &at, size - 1, text, std::strlen(text));
    out[at] = 0;
    return at;
}

size_t path_shorten_middle(char* out, size_t size, const char* path, size_t max)
{
    if (size == 0)
        return 0;
    max = std::min(max, size - 1);
    const size_t n = std::strlen(path);
    if (escaped_length(path, n) <= max)
        return text_escape(out, size, path);
    out[0] = 0;
    constexpr size_t MARK = 3;  // "..."
    if (max < MARK)
        return 0;
    const size_t room = max - MARK;
    // The last part, with the separator before it; a trailing separator
    // belongs to the part it ends.
    size_t end = n;
    while (end > 0 && path[end - 1] == '/')
        end--;
    size_t last = end;
    while (last > 0 && path[last - 1] != '/')
        last--;
    size_t tail = last > 0 ? last - 1 : 0;
    if (tail == 0 || escaped_length(path + tail, n - tail) > room)
        tail = tail_within(path, n, room - room / 2);
    const size_t head = head_within(path, tail, room - escaped_length(path + tail, n - tail));
    size_t at = 0;
    append_escaped(out, &at, max, path, head);
    std::memcpy(out + at, "...", MARK);
    at += MARK;
    append_escaped(out, &at, max, path + tail, n - tail);
    out[at] = 0;
    return at;
}

const char* message_path(const char* path)
{
    if (mark_count == MESSAGE_PATHS_MAX)
        return "...";
    marked_path& mark = marks[mark_count++];
    mark.path = path ? path : "";
    text_escape(mark.shown, sizeof mark.shown, mark.path);
    return mark.shown;
}

void message_vformat(message_target* targets, int count, const char* format, va_list args)
{
    for (int i = 0; i < count; i++)
        format_target(targets[i], format, args);
    mark_count = 0;
}

void message_format(message_target* targets, int count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    message_vformat(targets, count, format, args);
    va_end(args);
}
