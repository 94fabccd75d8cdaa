// The program's log: every line goes, once log_open has succeeded, to the
// log file as "[HH:MM:SS] message", flushed after each line so the file is
// complete up to the last line even if the process dies; then to stderr.
// A stderr that has no room for a line now leaves it out, and one that fails
// a write is given up (stderr_printf); the file goes on.
// Main thread only.
#pragma once

#include "platform/message_text.h"

// Longest message kept; a longer one gives way first in its marked paths
// (message_path), then at its end.
inline constexpr int LOG_MESSAGE_MAX = 2047;

// Closes any open log file, then creates a new, empty file beside path and
// renames it to path after keeping the previous run's file there as
// "<path>.1" (one generation). The new file is made exclusively, never
// through a link standing at its name, and replaces such a link; of
// instances opening one log at the same moment each gets a log, one of them
// keeping another's as the previous one. 1 when the file is open; 0 with
// errno telling why when it cannot be made, and logging goes on to stderr
// only.
int log_open(const char* path);
void log_close();

// Writes one line; the message is given without a line end, and any control
// character in it is written escaped ("\n"), so that it stays one line.
// Outside text (paths, messages) belongs in the arguments, never in the
// format; a path among them is marked with message_path so that a long one
// gives way in its middle rather than the reason behind it.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
