// The process's standard streams as a launcher or script may leave them:
// closed, with a reader that has gone away, or stalled (a pipe whose reader
// has stopped, a terminal held by Ctrl-S). None of these may hang the
// program, end it or cost it a line of its log file.
#pragma once

// Longest line stderr_printf writes; a longer one is cut, keeping its end.
inline constexpr int STDERR_LINE_MAX = 4096;

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// no file, socket or display connection opened later takes its number and is
// then written to as a stream; ignores SIGPIPE and SIGXFSZ process-wide, so
// that a write into a pipe or socket whose reader has gone fails with EPIPE,
// and one past the file-size limit with EFBIG, instead of ending the
// process; and readies stderr for writes that never wait. Called first in
// main, before anything opens a descriptor.
void standard_streams_settle();

// Flushes stdout: false when what was written to it could not all be
// (a full disk), said on stderr as "<what>: the text could not be written:
// <reason>", though not for a reader that has gone (| head), which took
// what it wanted.
bool stdout_flushed(const char* what);

// Writes a line (the format ends with its line end) to stderr without ever
// waiting for it: a line stderr has no room for now is left out, and the
// next line it takes is preceded by one saying how many were. A write that
// fails otherwise (EPIPE, EBADF, EIO, ...) gives stderr up for the rest of
// the run and nothing more is tried. Descriptor 2's own file description is
// never made non-blocking: it is shared with the shell; a pipe or terminal
// is written through a description of the program's own.
void stderr_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
