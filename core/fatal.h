// Fatal errors of the emulation core: register bits and paths the board never
// uses. "core: fatal error: " and the message (written as given, newline
// included where the message has one) go to stderr, then the process ends
// with a failure status; nothing is saved.
#pragma once

#include <cstdint>

[[noreturn]] void core_fatal(const char* message);
// The format holds one integer conversion, filled from *value.
[[noreturn]] void core_fatal_int(const char* format, const int32_t* value);

// How the process ends after the message: flush stderr and exit with a
// failure code. Replaceable (a replacement must not return).
using core_fatal_exit_fn = void (*)();
extern core_fatal_exit_fn core_fatal_exit;
