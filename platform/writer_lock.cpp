#include "platform/writer_lock.h"
#include "platform/same_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock of the given type over the whole file, taken or refused at once.
lock_try try_lock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, as it grows too
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return lock_try::taken;
    return errno == EAGAIN || errno == EACCES ? lock_try::held : lock_try::refused;
}

}  // namespace

lock_try lock_as_writer(int fd) { return try_lock(fd, F_WRLCK); }

leftover_look::~leftover_look() { release(); }

leftover_look::leftover_look(leftover_look&& other) noexcept : fd_(std::exchange(other.fd_, -1)), file_(other.file_) {}

leftover_look& leftover_look::operator=(leftover_look&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        file_ = other.file_;
    }
    return *this;
}

void leftover_look::release()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    file_ = {};
}

writer_seen leftover_look::look(int dir, const char* name)
{
    release();
    // Read-only: a finisher needs no write permission. Its shared lock
    // excludes a writer's lock as the writer's excludes it.
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? writer_seen::running : writer_seen::unopened;
    struct stat opened, named;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return writer_seen::running;  // the name passed to another file
    }
    const lock_try lock = try_lock(fd, F_RDLCK);
    // Of two finishers that both found the writer gone, the one with the
    // flock finishes. A file system whose flock fails otherwise still told
    // by its lock that the writer is gone.
    if (lock != lock_try::taken || (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)) {
        close(fd);
        return lock == lock_try::refused ? writer_seen::refused : writer_seen::running;
    }
    // The name may have passed to another file between the open and the
    // lock: only the file it names now is judged.
    if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(opened, named)) {
        close(fd);
        return writer_seen::running;
    }
    fd_ = fd;
    file_ = opened;
    return writer_seen::gone;
}
