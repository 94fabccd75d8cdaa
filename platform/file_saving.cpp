#include "platform/file_saving.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/interrupted_saves.h"
#include "platform/same_file.h"
#include "platform/temporary_files.h"
#include "platform/writer_lock.h"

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

// A descriptor of the save's own, closed when it goes: a writer's lock on a
// file lasts as long as its descriptor.
class descriptor {
public:
    descriptor() = default;
    ~descriptor() { reset(); }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;

    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A temporary file of this process written for path: its name, and its
// descriptor, open until the file has taken path or gone, for the writer's
// lock on it to tell that the save runs (a finisher would else take the file
// for a killed save's).
class written_temporary {
public:
    const char* name() const { return name_; }

    // Writes the data whole into a new temporary file beside path and syncs
    // it; false with errno (the file removed) on failure.
    bool write(const char* path, const void* data, size_t length)
    {
        file_.reset(create_temporary(path, name_, sizeof name_));
        if (file_.get() < 0)
            return false;
        if (fstat(file_.get(), &made_) != 0 && lstat(name_, &made_) != 0)
            return remove();  // nothing stands for it: its name cannot be checked
        const char* at = static_cast<const char*>(data);
        size_t left = length;
        while (left > 0) {
            const ssize_t n = ::write(file_.get(), at, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return remove();
            }
            at += n;
            left -= size_t(n);
        }
        return fsync(file_.get()) == 0 || remove();
    }

    // The file takes path, its temporary name going; false with errno (the
    // file removed) when it cannot, ENOENT when its name no longer names it.
    bool put_in_place(const char* path)
    {
        if (!names_file(AT_FDCWD, name_, made_)) {
            errno = ENOENT;
            return remove();
        }
        return std::rename(name_, path) == 0 || remove();
    }

    // Removes the file, keeping errno; false.
    bool remove()
    {
        const int error = errno;
        // The name first: closed while named, the file would look left
        // over. A name that passed to another file is that file's.
        if (names_file(AT_FDCWD, name_, made_))
            unlink(name_);
        file_.reset();
        errno = error;
        return false;
    }

private:
    char name_[PATH_CAPACITY] = "";
    descriptor file_;
    struct stat made_ {};
};

// The old file's second name while a save replaces it, with the writer's
// lock on the file where it can be opened for writing: the lock tells a
// finisher that the save runs, until the second name took the backup's.
class second_name {
public:
    char* name() { return name_; }
    size_t size() const { return sizeof name_; }

    // Takes the lock once the name is made. A file that cannot be opened for
    // writing (made read-only) is kept unlocked: the new file's lock still
    // tells that the save runs until the new file takes the name.
    void lock()
    {
        lock_.reset(open(name_, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (lock_.get() >= 0)
            lock_as_writer(lock_.get());
        if (lock_.get() < 0 || fstat(lock_.get(), &file_) != 0)
            lstat(name_, &file_);
    }

    // Whether path names the file this is a second name of.
    bool names_it(const char* path) const { return names_file(AT_FDCWD, path, file_); }

    // Removes the second name while it names the file still.
    void remove() const
    {
        if (names_it(name_))
            unlink(name_);
    }

private:
    char name_[PATH_CAPACITY] = "";
    descriptor lock_;
    struct stat file_ {};
};

// Whether a failed link says the file system makes no hard links (as
// against the file's own state, such as its being gone).
bool links_unsupported(int cause)
{
    return cause == EPERM || cause == EOPNOTSUPP || cause == ENOSYS || cause == EMLINK;
}

// What became of a save that was to keep the old file.
enum class kept { not_started, failed, done };

// The old file, by its second name, takes the backup's name; the second
// name goes when it cannot (the cause in *backup_error).
void aside_to_backup(second_name& aside, const char* backup, int* backup_error)
{
    if (!aside.names_it(aside.name()))
        errno = ENOENT;
    else if (std::rename(aside.name(), backup) == 0) {
        // Between two names of one file (a backup restored by a hard link)
        // a rename does nothing: the second name goes instead.
        aside.remove();
        return;
    }
    const int cause = errno;
    // A finisher that found the new file in place did this step already.
    if (cause == ENOENT && aside.names_it(backup))
        return;
    *backup_error = cause;
    aside.remove();
}

// Keeps the old file by a hard link: the link beside the backup, the new
// file over path, the link over the backup. not_started (nothing changed,
// the cause in *backup_error) when no link can be made.
kept replace_keeping_by_link(const char* path, written_temporary& temp, const char* backup, int* backup_error)
{
    second_name aside;
    if (make_temporary(backup, aside.name(), aside.size(), [path](const char* name) { return link(path, name); })
        != 0) {
        *backup_error = errno;
        return kept::not_started;
    }
    aside.lock();
    if (!temp.put_in_place(path)) {
        const int error = errno;
        aside.remove();  // path still holds the old file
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
kept replace_keeping_by_renaming(const char* path, written_temporary& temp, const char* backup, int* backup_error)
{
    second_name aside;
    const auto move_aside = [path](const char* name) {
        struct stat st;
        if (lstat(name, &st) == 0) {
            errno = EEXIST;  // rename would replace it: the name is taken
            return -1;
        }
        return std::rename(path, name) == 0 ? 0 : -1;
    };
    *backup_error = 0;  // the refused link's cause is no failure here
    if (make_temporary(backup, aside.name(), aside.size(), move_aside) != 0) {
        *backup_error = errno;
        return kept::not_started;
    }
    aside.lock();
    if (!temp.put_in_place(path)) {
        // When even the move back fails, the old file stays by its second
        // name, which the next start puts back at path.
        const int error = errno;
        if (aside.names_it(aside.name()))
            std::rename(aside.name(), path);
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
    if (!writable_path(path)) {
        errno = ENAMETOOLONG;
        return held_write::failed;
    }
    written_temporary temp;
    if (!temp.write(path, data, length))
        return held_write::failed;
    if (!read.current(path)) {
        temp.remove();
        return held_write::replaced;
    }
    if (!temp.put_in_place(path))
        return held_write::failed;
    sync_folder_of(path);  // best effort: the new file is already in place
    return held_write::written;
}

int write_file_atomic(const char* path, const void* data, size_t length)
{
    if (!writable_path(path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    written_temporary temp;
    if (!temp.write(path, data, length) || !temp.put_in_place(path))
        return 0;
    sync_folder_of(path);  // best effort: the new file is already in place
    return 1;
}

int write_file_keeping_backup(const char* path, const void* data, size_t length, backup_save* save)
{
    save->backup_error = 0;
    save->put_back = 0;
    if (!writable_path(path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    char backup[PATH_CAPACITY];
    if (!backup_name(backup, path)) {
        save->backup_error = ENAMETOOLONG;
        return write_file_atomic(path, data, length);
    }
    written_temporary temp;
    if (!temp.write(path, data, length))
        return 0;
    // From here the new file's lock tells that this save runs. Another
    // save's files of the same file, found now, end this one: the two would
    // each replace the file the other keeps. A killed save's are finished
    // first, so that none is left for a later start to finish over this one.
    bool other_save = false;
    save->put_back = finish_interrupted_saves_of(path, save->is_whole, temp.name(), &other_save);
    if (other_save) {
        errno = EBUSY;
        return temp.remove();
    }
    kept result = kept::not_started;
    if (old_file_to_keep(path) && (!save->keep_old || save->keep_old(path))) {
        result = replace_keeping_by_link(path, temp, backup, &save->backup_error);
        if (result == kept::not_started && links_unsupported(save->backup_error))
            result = replace_keeping_by_renaming(path, temp, backup, &save->backup_error);
        if (result == kept::not_started && save->backup_error == ENOENT)
            save->backup_error = 0;  // the old file went meanwhile: nothing to keep
    }
    if (result == kept::failed || (result == kept::not_started && !temp.put_in_place(path)))
        return 0;
    sync_folder_of(path);  // best effort: the new file is already in place
    return 1;
}
