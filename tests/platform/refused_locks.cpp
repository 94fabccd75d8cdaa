#include "tests/platform/refused_locks.h"

#include <cerrno>
#include <cstdarg>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<bool> file_locks_refused{false};

// Takes the place of the C library's fcntl in this program.
extern "C" int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);  // an int or a pointer, as the command takes
    va_end(arguments);
    if (file_locks_refused && (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK)) {
        errno = EINVAL;
        return -1;
    }
    return int(syscall(SYS_fcntl, fd, command, argument));
}
