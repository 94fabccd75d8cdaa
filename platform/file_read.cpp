#include "platform/file_read.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/scratch_buffer.h"

namespace {

// The largest file read whole into memory: its length must fit the sizes
// the readers of such blocks take.
constexpr uint64_t WHOLE_READ_MAX = INT32_MAX;

int refuse(int cause, char* reason, size_t reason_size, const char* text)
{
    std::snprintf(reason, reason_size, "%s", text ? text : std::strerror(cause));
    errno = cause;
    return 0;
}

// Checks what stat says of the path; 1 with its size when it passes.
int check_stat(const struct stat& st, uint64_t limit, uint64_t* size, char* reason, size_t reason_size)
{
    if (S_ISDIR(st.st_mode))
        return refuse(EISDIR, reason, reason_size, "it is a folder");
    if (!S_ISREG(st.st_mode))
        return refuse(ENODEV, reason, reason_size, "it is not a regular file");
    const uint64_t length = st.st_size < 0 ? 0 : uint64_t(st.st_size);
    const uint64_t most = limit < WHOLE_READ_MAX ? limit : WHOLE_READ_MAX;
    if (length > most) {
        char text[FILE_REFUSAL_CAPACITY];
        std::snprintf(text, sizeof text, "it is too large (%llu bytes, at most %llu)", (unsigned long long)length,
                      (unsigned long long)most);
        return refuse(EFBIG, reason, reason_size, text);
    }
    *size = length;
    return 1;
}

}  // namespace

int check_file_within(const char* path, uint64_t limit, uint64_t* size, char* reason, size_t reason_size)
{
    if (!path || strnlen(path, PATH_CAPACITY) >= PATH_CAPACITY)
        return refuse(ENAMETOOLONG, reason, reason_size, nullptr);
    struct stat st;
    if (stat(path, &st) != 0)
        return refuse(errno, reason, reason_size, nullptr);
    return check_stat(st, limit, size, reason, reason_size);
}

char* read_file_within(const char* path, uint64_t limit, size_t* size, char* reason, size_t reason_size)
{
    uint64_t length = 0;
    if (!check_file_within(path, limit, &length, reason, reason_size))
        return nullptr;
    // Opened without blocking and checked again on the open file: the path
    // may have been replaced since the check.
    errno = 0;
    FILE* file = fopen_read_regular(path);
    if (!file) {
        const int cause = errno;
        refuse(cause ? cause : ENODEV, reason, reason_size, cause ? nullptr : "it is not a regular file");
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        const int cause = errno;
        std::fclose(file);
        refuse(cause, reason, reason_size, nullptr);
        return nullptr;
    }
    if (!check_stat(st, limit, &length, reason, reason_size)) {
        const int cause = errno;
        std::fclose(file);
        errno = cause;
        return nullptr;
    }
    char* data = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!data) {
        std::fclose(file);
        refuse(ENOMEM, reason, reason_size, nullptr);
        return nullptr;
    }
    advise_huge_pages(data, size_t(length));  // fresh pages: a fault each on first touch
    errno = 0;
    const size_t got = std::fread(data, 1, size_t(length), file);
    const int cause = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (got != length) {
        std::free(data);
        // A file that shrank while it was read is damaged as far as its reader can tell.
        refuse(cause ? cause : EIO, reason, reason_size, cause ? nullptr : "it changed while it was read");
        return nullptr;
    }
    data[length] = '\0';
    *size = size_t(length);
    return data;
}

char* read_whole_file(const char* path, size_t* size)
{
    char reason[FILE_REFUSAL_CAPACITY];
    return read_file_within(path, UINT64_MAX, size, reason, sizeof reason);
}

FILE* fopen_read_regular(const char* path)
{
    if (!path_fits(path)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // Non-blocking open and a second check on the open file: the path may
    // have been replaced by a FIFO since the stat.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

int open_file_size(FILE* file, uint64_t* size)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0)
        return 0;
    *size = uint64_t(st.st_size);
    return 1;
}
