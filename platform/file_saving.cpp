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
    FILE* file = create_temporary_stream(path, temp, size, "wb");
    if (!file)
        return false;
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

// What became of a save that was to keep the old file.
enum class kept { not_started, failed, done };

// The new file takes path, its temporary name going; false with errno (the
// temporary removed) when it cannot.
bool put_in_place(const char* path, const char* temp)
{
    if (std::rename(temp, path) == 0)
        return true;
    const int error = errno;
    unlink(temp);
    errno = error;
    return false;
}

// The old file, by its second name, takes the backup's name; the second
// name goes when it cannot (the cause in *backup_error).
void aside_to_backup(const char* aside, const char* backup, int* backup_error)
{
    if (std::rename(aside, backup) == 0)
        return;
    *backup_error = errno;
    unlink(aside);
}

// Keeps the old file by a hard link: the link beside the backup, the new
// file over path, the link over the backup. not_started (nothing changed,
// the cause in *backup_error) when no link can be made.
kept replace_keeping_by_link(const char* path, const char* temp, const char* backup, int* backup_error)
{
    char aside[PATH_CAPACITY];
    if (make_temporary(backup, aside, sizeof aside, [path](const char* name) { return link(path, name); }) != 0) {
        *backup_error = errno;
        return kept::not_started;
    }
    if (!put_in_place(path, temp)) {
        const int error = errno;
        unlink(aside);  // path still holds the old file
        errno = error;
        return kept::failed;
    }
    aside_to_backup(aside, backup, backup_error);
    return kept::done;
}

// Keeps the old file where hard links are refused: its name moved beside
// the backup, the new file into the emptied path, the old one over the
// backup. Between the first two steps path is empty and both files lie under
// temporary names; a failed second step moves the old file back.
kept replace_keeping_by_renaming(const char* path, const char* temp, const char* backup, int* backup_error)
{
    char aside[PATH_CAPACITY];
    const auto move_aside = [path](const char* name) {
        struct stat st;
        if (lstat(name, &st) == 0) {
            errno = EEXIST;  // rename would replace it: the name is taken
            return -1;
        }
        return std::rename(path, name) == 0 ? 0 : -1;
    };
    *backup_error = 0;  // the refused link's cause is no failure here
    if (make_temporary(backup, aside, sizeof aside, move_aside) != 0) {
        *backup_error = errno;
        return kept::not_started;
    }
    if (!put_in_place(path, temp)) {
        // When even the move back fails, the old file stays by its second
        // name, which the next start puts back at path.
        const int error = errno;
        std::rename(aside, path);
        errno = error;
        return kept::failed;
    }
    aside_to_backup(aside, backup, backup_error);
    return kept::done;
}

// Whether a regular file stands at path itself, to be kept.
bool old_file_to_keep(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool writable_path(const char* path) { return path && strnlen(path, PATH_CAPACITY) <= WRITABLE_PATH_MAX; }

}  // namespace

held_write write_file_atomic_over(const char* path, const void* data, size_t length, const file_hold& read)
{
    char temp[PATH_CAPACITY];
    if (!writable_path(path)) {
        errno = ENAMETOOLONG;
        return held_write::failed;
    }
    if (!write_temporary(path, data, length, temp, sizeof temp))
        return held_write::failed;
    if (!read.current(path)) {
        unlink(temp);
        return held_write::replaced;
    }
    if (!put_in_place(path, temp))
        return held_write::failed;
    sync_folder_of(path);  // best effort: the new file is already in place
    return held_write::written;
}

int write_file_atomic(const char* path, const void* data, size_t length)
{
    char temp[PATH_CAPACITY];
    if (!writable_path(path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (!write_temporary(path, data, length, temp, sizeof temp) || !put_in_place(path, temp))
        return 0;
    sync_folder_of(path);  // best effort: the new file is already in place
    return 1;
}

int write_file_keeping_backup(const char* path, const void* data, size_t length, int* backup_error)
{
    *backup_error = 0;
    if (!writable_path(path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    char backup[PATH_CAPACITY];
    if (!backup_name(backup, path)) {
        *backup_error = ENAMETOOLONG;
        return write_file_atomic(path, data, length);
    }
    char temp[PATH_CAPACITY];
    if (!write_temporary(path, data, length, temp, sizeof temp))
        return 0;
    kept result = kept::not_started;
    if (old_file_to_keep(path)) {
        result = replace_keeping_by_link(path, temp, backup, backup_error);
        if (result == kept::not_started && links_unsupported(*backup_error))
            result = replace_keeping_by_renaming(path, temp, backup, backup_error);
        if (result == kept::not_started && *backup_error == ENOENT)
            *backup_error = 0;  // the old file went meanwhile: nothing to keep
    }
    if (result == kept::failed || (result == kept::not_started && !put_in_place(path, temp)))
        return 0;
    sync_folder_of(path);  // best effort: the new file is already in place
    return 1;
}
