// Saving a file whole: the new contents take the file's name only once they
// are written and synced, optionally keeping the file they replace as a
// backup.
#pragma once

#include <cstddef>

#include "platform/file_hold.h"
#include "platform/interrupted_saves.h"

// Replaces the file at path with the data as write_file_atomic (below) does,
// for a writer whose data was made from the file it held before reading it:
// the new file, written and synced, takes path only while path still stands
// for the held file, checked just before the rename. replaced when it no
// longer does: nothing changed and no temporary file left, for the writer to
// read the file again and merge anew; failed with errno.
enum class held_write { written, failed, replaced };
held_write write_file_atomic_over(const char* path, const void* data, size_t length, const file_hold& read);

// Replaces the file at path with the data: writes a temporary file of this
// process beside it (create_temporary: exclusively, never through a link,
// with its writer's lock until it is in place or gone), syncs it, then
// renames it over the target and syncs the folder. A path longer than
// WRITABLE_PATH_MAX is refused (ENAMETOOLONG) before anything is made. Each
// call's temporary file is its own, so of two processes writing one file at
// once the target ends as one of their two whole files. On any failure the
// temporary file is removed, the target keeps its previous contents and
// errno tells why; result 1 on success.
int write_file_atomic(const char* path, const void* data, size_t length);

// What a save that keeps the file it replaces is given and tells.
struct backup_save {
    // Whether the regular file at the name is to be kept (judged once the
    // save is under way); none: every one is.
    bool (*keep_old)(const char* path) = nullptr;
    // Whether a killed save's new file is whole (finish_interrupted_saves_of).
    whole_file_check is_whole = nullptr;
    // Told: why the old file could not be kept (0 when it was or there was
    // none), and how many files of killed saves the save put back first.
    int backup_error = 0;
    int put_back = 0;
};

// write_file_atomic that keeps the regular file it replaces (no link
// followed) as its backup, "<path>.bak": by a second name, never by copying
// its bytes, so the write needs room for the new file alone. Once the new
// file is whole, with its writer's lock on it, a killed save's files of path
// are finished (finish_interrupted_saves_of); another save's of path that
// still runs, or files of path that another finisher holds, end this one,
// EBUSY, leaving them as they are. Then the old
// file is given a second name beside the backup (a temporary name of it,
// locked as well): a hard link, or where the file system has none (FAT,
// exFAT) the old name moved there. The new file then takes path and the old
// one the backup's name. A kill at any step leaves the new file or the old
// one at path, or path empty with both under temporary names that
// finish_interrupted_saves puts back. When the new file cannot be written
// or put in place, path and backup stay as they were: 0 with errno. When it
// is in place: 1, with save->backup_error the reason when the old file
// could not be kept.
int write_file_keeping_backup(const char* path, const void* data, size_t length, backup_save* save);
