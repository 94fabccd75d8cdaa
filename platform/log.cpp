#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace {

FILE* log_file = nullptr;

// How often an open that lost the name to another instance starting at the
// same moment is tried again.
constexpr int LOG_OPEN_TRIES = 64;

// Moves a regular file at path to "<path>.1", replacing the older one; any
// other entry but a folder (a link, a FIFO) is removed, never followed.
void keep_previous(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode))
        return;
    char kept[4096];
    const int n = std::snprintf(kept, sizeof kept, "%s.1", path);
    if (S_ISREG(st.st_mode) && n > 0 && size_t(n) < sizeof kept && std::rename(path, kept) == 0)
        return;
    unlink(path);
}

}  // namespace

int log_open(const char* path)
{
    log_close();
    if (!path) {
        errno = EINVAL;
        return 0;
    }
    // Created afresh: whatever stands at the name now is not ours to write
    // through. A file made there between the two steps is another
    // instance's new log, kept as the previous one on the next try.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < LOG_OPEN_TRIES; ++tries) {
        keep_previous(path);
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // What stands at the name is a folder, kept: say so rather than "exists".
        struct stat st;
        if (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode))
            errno = EISDIR;
        return 0;
    }
    log_file = fdopen(fd, "w");
    if (!log_file) {
        const int cause = errno;
        close(fd);
        errno = cause;
        return 0;
    }
    return 1;
}

void log_close()
{
    if (log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void log_printf(const char* format, ...)
{
    char message[LOG_MESSAGE_MAX + 1];
    message_target line{message, sizeof message};
    va_list args;
    va_start(args, format);
    message_vformat(&line, 1, format, args);
    va_end(args);

    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);

    stderr_printf("[%s] %s\n", stamp, message);
    if (log_file) {
        std::fprintf(log_file, "[%s] %s\n", stamp, message);
        std::fflush(log_file);
    }
}
