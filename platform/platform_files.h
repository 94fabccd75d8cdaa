// The file-system layer: opening files by path, taking paths apart, atomic
// whole-file writes, folder and drive listings (whole-file reads are in
// platform/file_read.h).
//
// Paths are UTF-8 byte strings of at most PATH_CAPACITY bytes including the
// terminator; "/" is the separator written and recognised. A path that does
// not fit is a failure wherever a file is opened, written, moved or created.
// None of these functions logs or shows anything: they report by their result
// (flags are 1 for success, 0 for failure) and the caller words the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

inline constexpr size_t PATH_CAPACITY = 2048;

// The longest path write_file_atomic writes: its temporary file's name, the
// path and ".<pid>.<counter>.tmp", is a path too. Whoever checks a path that
// is to be written checks it against this.
inline constexpr size_t TEMPORARY_SUFFIX_MAX =
    1 + std::numeric_limits<int>::digits10 + 1 + 1 + std::numeric_limits<unsigned>::digits10 + 1 + 4;
inline constexpr size_t WRITABLE_PATH_MAX = PATH_CAPACITY - 1 - TEMPORARY_SUFFIX_MAX;

// One entry of a listing. In a drive listing the name is the full path of
// the location ("/" or a mounted folder).
struct dir_entry {
    char name[512];
    int32_t is_dir;
};

// fopen by path; null when the path or the mode (at most 7 bytes) is too
// long, or the open fails.
FILE* fopen_utf8(const char* path, const char* mode);

// Opens an existing regular file for binary reading. Never blocks: a FIFO,
// device or folder at the path gives null at once. On failure errno tells
// why, except for a path that names something other than a regular file,
// which leaves errno as it was.
FILE* fopen_read_regular(const char* path);

// The size in bytes of an open file: 1 and *size, or 0 (size untouched) when
// the system cannot tell it.
int open_file_size(FILE* file, uint64_t* size);

// out = folder + "/" + name (no separator added when the folder ends with one;
// the bare name when the folder is empty). 1 when it fitted, 0 when cut.
int path_join(char* out, size_t size, const char* folder, const char* name);

// The part behind the last separator (a pointer into path): the whole path
// when it has none, the empty text when it ends with one.
const char* path_basename(const char* path);

// The folder part: "" when the path has no separator, "/" when the only one
// leads the path, else the text before the last separator.
void path_dirname(const char* path, char* out, size_t size);

int path_is_file(const char* path);     // something exists there, not a folder
int path_is_dir(const char* path);      // a folder exists there
int path_is_regular(const char* path);  // a regular file exists there (links followed)
// Something other than a regular file stands at the path itself: a link
// (whatever it names), a folder, a FIFO, a socket or a device.
int path_is_non_regular(const char* path);

// The absolute form of the path, made lexically (working folder + path, "."
// and ".." folded, no trailing separator but for "/"), so it works for paths
// that do not exist yet. When it cannot be formed (empty path, no working
// folder, too long) the path is copied unchanged (nothing is copied when out
// is path itself) and the result is 0.
int path_full(const char* path, char* out, size_t size);

// Creates the folder and every missing parent; 1 when the folder exists at
// the end. On failure errno tells why the first folder on the path that
// could not be made or entered failed (ENOTDIR where something else stands
// at its name).
int make_dirs(const char* path);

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

// The name of a temporary file that write_file_atomic makes for target:
// "<target>.<pid>.<counter>.tmp" with the writer's pid and the counter of
// its writes. 1 when it fitted in out.
int temporary_name(char* out, size_t size, const char* target, long pid, unsigned counter);
// Whether the name (without its folder) is one that temporary_name forms
// for a target of at least one character, exactly; its writer in *pid.
bool temporary_name_writer(const char* name, long* pid);

// Creates a temporary file of this process beside path, exclusively and
// never through a link, named "<path>.<pid>.<counter>.tmp" (its name in
// temp, of size bytes); the descriptor, or -1 with errno (ENAMETOOLONG when
// the name does not fit).
int create_temporary(const char* path, char* temp, size_t size);

// Removes the temporary files of write_file_atomic in the folder (not below
// it) whose writer no longer runs: regular files named by temporary_name at
// least a minute older than now (the time of day, as time() gives it) whose
// pid names no running process, or one that started after the file was last
// written. No other name counts, whatever it ends in. Returns how many were
// removed.
int remove_stale_temporaries(const char* folder, time_t now);

// The user's home folder: $HOME when it is an absolute path, else the
// account's home folder (home_dir_account_lookup) when that is one. An empty
// or relative $HOME names no folder of the user's (it would be read from the
// working folder). 0 (buffer untouched) when there is none or it does not fit.
int home_dir(char* out, size_t size);

// Where home_dir finds the account's home folder: the password database
// (getpwuid_r) unless tests put a lookup of their own in its place. Writes
// the folder into out, 1 when there is one that fits.
using account_home_lookup = int (*)(char* out, size_t size);
extern account_home_lookup home_dir_account_lookup;

// Lists the folder: regular files and folders (links followed), without
// dot-files, sockets, FIFOs, devices or broken links; sorted folders first,
// then by name with ASCII letters folded. Returns the count and sets *out to
// a malloc'd array (also for 0 entries) that the caller frees, or -1 when the
// folder cannot be listed. Running out of memory while growing ends the
// listing early.
int list_dir(const char* folder, dir_entry** out);

// The same listing with every visible name, whatever stands there: links
// (broken ones too), sockets, FIFOs and devices besides files and folders.
// is_dir is 1 for a folder (links followed).
int list_dir_every_name(const char* folder, dir_entry** out);

// The locations to browse from: "/" first, then the folders under
// /media/$USER, /run/media/$USER and /mnt (each group sorted as list_dir
// sorts), all marked as folders. Returns the count with a malloc'd array in
// *out, or -1 when no memory is left.
int list_drives(dir_entry** out);

// The listing order, as a qsort comparator over dir_entry.
int dir_entry_compare(const void* a, const void* b);
