/* Preloaded into rq7k by the saving tests: counts the links and renames
 * whose paths name a given file and kills the process at one of them, as a
 * kill -9 or a power cut would come at that step of a save; or stops it
 * there, frozen inside its save; or makes each such step slow, as a slow
 * disk would.
 *   RQ7K_STEP_FILE  the text a path must hold to count ("autosave.fest")
 *   RQ7K_KILL_AT    the step, from 1, before which SIGKILL comes (unset: none)
 *   RQ7K_STOP_AT    the step, from 1, before which the process stops itself
 *                   (SIGSTOP) until a SIGCONT (unset: none)
 *   RQ7K_STEP_MS    how long each counted step waits first, in milliseconds
 *   RQ7K_STEP_LOG   a file each counted step is written to, one name a line
 *   RQ7K_UNLINK_STOP_AT  the unlink, from 1, of such a path before which the
 *                   process stops itself (unlinks are counted apart from the
 *                   steps, which they leave as they are) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/syscall.h>
#include <unistd.h>

static int steps;

static void step(const char* name, const char* from, const char* to)
{
    const char* file = getenv("RQ7K_STEP_FILE");
    if (!file || !*file || (!strstr(from, file) && !strstr(to, file)))
        return;
    ++steps;
    const char* log = getenv("RQ7K_STEP_LOG");
    if (log) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, name, strlen(name));
            (void)!write(fd, "\n", 1);
            close(fd);
        }
    }
    const char* kill_at = getenv("RQ7K_KILL_AT");
    if (kill_at && atoi(kill_at) == steps)
        raise(SIGKILL);
    const char* stop_at = getenv("RQ7K_STOP_AT");
    if (stop_at && atoi(stop_at) == steps)
        raise(SIGSTOP);
    const char* ms = getenv("RQ7K_STEP_MS");
    if (ms) {
        const long wait = atol(ms);
        const struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
}

static int unlinks;

int unlink(const char* path)
{
    const char* file = getenv("RQ7K_STEP_FILE");
    const char* stop_at = getenv("RQ7K_UNLINK_STOP_AT");
    if (file && *file && strstr(path, file) && stop_at && atoi(stop_at) == ++unlinks)
        raise(SIGSTOP);
    return (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
}

int link(const char* from, const char* to)
{
    step("link", from, to);
    return (int)syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0);
}

int rename(const char* from, const char* to)
{
    step("rename", from, to);
    return (int)syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
}
