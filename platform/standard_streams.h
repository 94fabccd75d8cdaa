// The process's standard streams as a launcher or script may leave them:
// closed, or with a reader that has gone away. Neither may hang the program,
// end it or cost it a line of its log file.
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// no file, socket or display connection opened later takes its number and is
// then written to as a stream; and ignores SIGPIPE process-wide, so that a
// write into a pipe or socket whose reader has gone fails with EPIPE instead
// of ending the process. Called first in main, before anything opens a
// descriptor.
void standard_streams_settle();

// fprintf to stderr until a write to it fails (EPIPE, EBADF, EIO, ...):
// stderr is then given up for the rest of the run and nothing more is tried.
void stderr_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
