#include "platform/file_hold.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/same_file.h"

namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

file_hold::~file_hold() { release(); }

void file_hold::release()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    seen_ = {};
}

bool file_hold::take(const char* path)
{
    release();
    const int fd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    if (fstat(fd, &seen_) != 0) {
        const int cause = errno;
        close(fd);
        seen_ = {};
        errno = cause;
        return false;
    }
    fd_ = fd;
    return true;
}

bool file_hold::current(const char* path) const
{
    struct stat now;
    if (lstat(path, &now) != 0)
        return fd_ < 0 && errno == ENOENT;
    // The held descriptor keeps the inode taken: the same device and inode
    // are the same file, and a rename, link or write changes its times.
    return fd_ >= 0 && same_file(now, seen_) && now.st_size == seen_.st_size
           && same_time(now.st_mtim, seen_.st_mtim) && same_time(now.st_ctim, seen_.st_ctim);
}
