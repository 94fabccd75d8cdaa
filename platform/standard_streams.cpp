#include "platform/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>

#include <fcntl.h>

namespace {

bool stderr_given_up = false;

}  // namespace

void standard_streams_settle()
{
    // In order, so that open's lowest free number is the one closed.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void stderr_printf(const char* format, ...)
{
    if (stderr_given_up)
        return;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(stderr, format, args);
    va_end(args);
    if (written < 0 || std::ferror(stderr))
        stderr_given_up = true;
}
