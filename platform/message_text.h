// The text of messages that name paths and other outside text, so that a
// message keeps its meaning wherever it is written (stderr, the log, the
// screen):
// - a control character (C0 or DEL) is written escaped: "\n", "\r", "\t",
//   else "\x1b" style, so that no text can start a line of its own or steer
//   a terminal;
// - a path too long for its message gives way in its middle, its start and
//   its last part (the file or folder name) kept, so that the rest of the
//   message (what happened, and why) stays whole.
#pragma once

#include <cstdarg>
#include <cstddef>

// The bytes text takes escaped.
size_t text_escaped_length(const char* text);

// Writes text escaped into out (size bytes); a text too long is cut before
// the escape or UTF-8 character that does not fit. Returns the length written.
size_t text_escape(char* out, size_t size, const char* text);

// Writes path escaped into out (size bytes) in at most max bytes: whole when
// it fits; else its start, "..." and its last part, that part whole when it
// leaves room for the mark, else its end; never splitting an escape or a
// UTF-8 character. Below 3 bytes of room nothing is written. Returns the length.
size_t path_shorten_middle(char* out, size_t size, const char* path, size_t max);

// Marks a path among a message's arguments: the message's formatting (by
// message_vformat, and so by log_printf and the frontend's notices) writes
// it escaped and, where the whole message would not fit, shortened as
// path_shorten_middle does, so that the rest of the message stays whole.
// The text it returns lasts until the thread's next message is formatted: pass it
// straight to the call, as in log_printf("cannot open %s: %s",
// message_path(path), reason). At most MESSAGE_PATHS_MAX in one message; a
// further one shows as "...".
inline constexpr int MESSAGE_PATHS_MAX = 4;
const char* message_path(const char* path);

// One text a message is formatted into.
struct message_target {
    char* text = nullptr;
    size_t size = 0;
    // The whole message escaped (one line), or only its marked paths (a text
    // whose own line breaks stand, as in a message box).
    bool one_line = true;
    // Where the marked path stands in text and its length, when the message
    // marks exactly one; else -1 and 0.
    int path_at = -1;
    int path_length = 0;
};

// Formats the message into each target, the marked paths shortened so that
// the whole fits size - 1 bytes, the rest of the message kept whole where it
// can be; then the marks are forgotten.
void message_vformat(message_target* targets, int count, const char* format, va_list args);
void message_format(message_target* targets, int count, const char* format, ...) __attribute__((format(printf, 3, 4)));
