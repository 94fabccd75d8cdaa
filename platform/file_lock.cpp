#include "platform/file_lock.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int file_lock_take(const char* lock_path, int wait_ms)
{
    const int fd = open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // Polled rather than blocked on: a holder that never lets go (a stopped
    // process, a hung network folder) costs the wait and no more.
    constexpr long STEP_NS = 2 * 1000 * 1000;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        const int cause = errno;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited_ms =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / (1000 * 1000);
        if ((cause != EWOULDBLOCK && cause != EINTR) || waited_ms >= wait_ms) {
            close(fd);
            errno = cause == EINTR ? EWOULDBLOCK : cause;
            return -1;
        }
        const timespec step{0, STEP_NS};
        nanosleep(&step, nullptr);
    }
}

void file_lock_release(int fd)
{
    if (fd < 0)
        return;
    flock(fd, LOCK_UN);
    close(fd);
}
