/*
 * Prints the prefixed message to stderr and ends the process through the replaceable
 * core_fatal_exit hook, with abort behind it.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {

void exit_failure()
{
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and need not flush streams, hence the
    // flush before it.
    std::_Exit(EXIT_FAILURE);
}

[[noreturn]] void finish()
{
    std::fflush(stderr);
    core_fatal_exit();
    std::abort();  // a replacement that returns still ends the process
}

}  // namespace

core_fatal_exit_fn core_fatal_exit = exit_failure;

void core_fatal(const char* message)
{
    std::fputs("core: fatal error: ", stderr);
    std::fputs(message, stderr);
    finish();
}

void core_fatal_int(const char* format, const int32_t* value)
{
    std::fputs("core: fatal error: ", stderr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::fprintf(stderr, format, *value);
#pragma GCC diagnostic pop
    finish();
}
