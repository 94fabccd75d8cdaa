// The program's log: every line goes to stderr as "[HH:MM:SS] message" and,
// once log_open has succeeded, to the log file as well, flushed after each
// line so the file is complete up to the last line even if the process dies.
// Main thread only.
#pragma once

// Longest message kept; longer ones are cut to this many bytes.
inline constexpr int LOG_MESSAGE_MAX = 2047;

// Closes any open log file, keeps the previous run's file at path as
// "<path>.1" (one generation), then creates a new, empty file at path. The
// new file is made exclusively and never through a link standing at its
// name; a log another instance made there at the same moment becomes the
// previous one. 1 when the file is open; 0 with errno telling why when it cannot be
// made, and logging goes on to stderr only.
int log_open(const char* path);
void log_close();

// Writes one line; the message is given without a line end. Outside text
// (paths, messages) belongs in the arguments, never in the format.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
