#include "platform/file_saving.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temporary_files.h"

namespace {

void sync_folder_of(const char* path)
{
    char folder[PATH_CAPACITY];
    path_dirname(path, folder, sizeof folder);
    const int fd = open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes the data whole into a new temporary file beside path, synced and
// closed, its name in temp; false with errno (the file removed) on failure.
bool write_temporary(const char* path, const void* data, size_t length, char* temp, size_t size)
{
    const int fd = create_temporary(path, temp, size);
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temp);
        errno = error;
        return false;
    }
    // Cleaning up keeps the errno of the step that failed.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && !error)
            error = errno ? errno : EIO;
        return done;
    };
    errno = 0;
    bool ok = step(std::fwrite(data, 1, length, file) == length);
    ok = step(std::fflush(file) == 0) && ok;
    ok = ok && step(fsync(fileno(file)) == 0);
    ok = step(std::fclose(file) == 0) && ok;
    if (!ok) {
        unlink(temp);
        errno = error;
    }
    return ok;
}

// Whether a failed link says the file system makes no hard links (as
// against the file's own state, such as its being gone).
bool links_unsupported(int cause)
{
    return cause == EPERM || cause == EOPNOTSUPP || cause == ENOSYS || cause == EMLINK;
}

}  // namespace

int write_file_atomic(const char* path, const void* data, size_t length)
{
    return write_file_atomic_keeping(path, data, length, nullptr, nullptr);
}

int write_file_atomic_keeping(const char* path, const void* data, size_t length, const char* backup, int* backup_error)
{
    int kept_error = 0;
    if (backup && strnlen(backup, PATH_CAPACITY) > WRITABLE_PATH_MAX) {
        kept_error = ENAMETOOLONG;
        backup = nullptr;
    }
    if (backup_error)
        *backup_error = kept_error;
    char temp[PATH_CAPACITY];
    if (!path || strnlen(path, PATH_CAPACITY) > WRITABLE_PATH_MAX) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (!write_temporary(path, data, length, temp, sizeof temp))
        return 0;
    // The old file's second name beside the backup, until the new file is
    // in place. Only a regular file is kept: a link or folder is not the file.
    char linked[PATH_CAPACITY] = "";
    bool moved_aside = false;
    struct stat old_file;
    if (backup && (lstat(path, &old_file) != 0 || !S_ISREG(old_file.st_mode)))
        backup = nullptr;
    if (backup
        && make_temporary(backup, linked, sizeof linked, [path](const char* name) { return link(path, name); }) != 0) {
        linked[0] = '\0';
        kept_error = errno == ENOENT ? 0 : errno;  // ENOENT: no old file to keep
        if (links_unsupported(kept_error)) {
            moved_aside = std::rename(path, backup) == 0;
            kept_error = moved_aside || errno == ENOENT ? 0 : errno;
        }
    }
    if (std::rename(temp, path) != 0) {
        const int error = errno;
        if (moved_aside)
            std::rename(backup, path);
        unlink(temp);
        if (linked[0])
            unlink(linked);
        errno = error;
        return 0;
    }
    if (linked[0] && std::rename(linked, backup) != 0) {
        kept_error = errno;
        unlink(linked);
    }
    sync_folder_of(path);  // best effort: the new file is already in place
    if (backup_error)
        *backup_error = kept_error;
    return 1;
}
