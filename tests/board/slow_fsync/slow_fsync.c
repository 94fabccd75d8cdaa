/* Preloaded into rq7k by the settings tests: a slow or stuck disk for one
 * file. Each fsync of a file whose path holds a given text sleeps first, as
 * a USB stick's would take its time, and says that it began; or stops the
 * process there, frozen inside its write.
 *   RQ7K_SLOW_FILE      the text the path must hold ("settings.ini")
 *   RQ7K_SLOW_MS        how long each such fsync sleeps, in milliseconds
 *   RQ7K_SLOW_MARK      a file made when such an fsync begins
 *   RQ7K_SLOW_STOP      when set, the fsync that makes the mark anew stops
 *                       the process (SIGSTOP) until a SIGCONT, before it
 *                       sleeps; one that finds the mark made goes on */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

int fsync(int fd)
{
    const char* file = getenv("RQ7K_SLOW_FILE");
    const char* ms = getenv("RQ7K_SLOW_MS");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (file && *file && ms && length > 0) {
        path[length] = '\0';
        if (strstr(path, file)) {
            const char* mark = getenv("RQ7K_SLOW_MARK");
            int made_anew = 0;
            if (mark) {
                const int made = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (made >= 0) {
                    close(made);
                    made_anew = 1;
                }
            }
            if (made_anew && getenv("RQ7K_SLOW_STOP"))
                raise(SIGSTOP);
            const long wait = atol(ms);
            const struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
            nanosleep(&pause, NULL);
        }
    }
    return (int)syscall(SYS_fsync, fd);
}
