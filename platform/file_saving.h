// Saving a file whole: the new contents take the file's name only once they
// are written and synced, optionally keeping the file they replace as a
// backup.
#pragma once

#include <cstddef>

// Replaces the file at path with the data: writes a temporary file of this
// process beside it (temporary_name, created exclusively, never through a
// link), flushes and syncs it, then renames it over the target and syncs
// the folder. A path longer than WRITABLE_PATH_MAX is refused
// (ENAMETOOLONG) before anything is made. Each call's temporary file is its own, so of two
// processes writing one file at once the target ends as one of their two
// whole files. On any failure the temporary file is removed, the target
// keeps its previous contents and errno tells why; result 1 on success.
int write_file_atomic(const char* path, const void* data, size_t length);

// write_file_atomic that keeps the regular file it replaces (no link
// followed) as backup, a path of at most WRITABLE_PATH_MAX bytes in the same
// folder: by a second name, never by copying its bytes, so the write needs
// room for the new file alone. Only once the new file is whole does the old
// one take the backup's name: a hard link to it is made beside the backup,
// the new file renamed over path, the link over backup. Where the file
// system has no hard links the old file is renamed to backup just before the
// new one takes its name. At every moment path or backup holds the old file,
// or path the new one. When the new file cannot be written, path and backup
// stay as they were: 0 with errno. When it is written but the old file
// cannot be kept: 1 with *backup_error the reason (0 when it was kept or
// there was none).
int write_file_atomic_keeping(const char* path, const void* data, size_t length, const char* backup, int* backup_error);
