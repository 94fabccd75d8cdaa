#include "platform/log.h"

#include "platform/paths.h"
#include "platform/temporary_files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace {

FILE* log_file = nullptr;

// Moves a regular file at path to "<path>.1", replacing the older one. Any
// other entry is left to the rename that puts the new log in its place.
void keep_previous(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    char kept[PATH_CAPACITY];
    const int n = std::snprintf(kept, sizeof kept, "%s.1", path);
    if (n > 0 && size_t(n) < sizeof kept)
        std::rename(path, kept);
}

}  // namespace

int log_open(const char* path)
{
    log_close();
    if (!path) {
        errno = EINVAL;
        return 0;
    }
    // The new log is made under a name of this process's own and renamed
    // over whatever stands at the name then (a rename replaces a link, never
    // follows it), so no other instance opening the log at the same moment
    // can take the name from it: each step succeeds however they interleave.
    char temp[PATH_CAPACITY];
    FILE* file = create_temporary_stream(path, temp, sizeof temp, "w");
    if (!file)
        return 0;
    keep_previous(path);
    if (std::rename(temp, path) != 0) {  // a folder at the name: EISDIR
        const int cause = errno;
        std::fclose(file);
        unlink(temp);
        errno = cause;
        return 0;
    }
    log_file = file;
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

    // The file first: stderr may leave the line out, the file never does.
    if (log_file) {
        std::fprintf(log_file, "[%s] %s\n", stamp, message);
        std::fflush(log_file);
    }
    stderr_printf("[%s] %s\n", stamp, message);
}
