// Paths: taking them apart and putting them together, asking what stands at
// one, making folders, opening a file by path.
//
// Paths are UTF-8 byte strings of at most PATH_CAPACITY bytes including the
// terminator; "/" is the separator written and recognised. A path that does
// not fit is a failure wherever a file is opened, written, moved or created.
// None of these functions logs or shows anything: they report by their result
// (flags are 1 for success, 0 for failure) and the caller words the message.
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr size_t PATH_CAPACITY = 2048;

// Whether the path is there and fits in PATH_CAPACITY with its terminator.
bool path_fits(const char* path);

// fopen by path; null when the path or the mode (at most 7 bytes) is too
// long, or the open fails.
FILE* fopen_utf8(const char* path, const char* mode);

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
int path_itself_is_non_regular(const char* path);
// A folder whose names this process may read and whose entries it may reach
// (read and search permission, by the effective user, links followed): one
// it can list and open files in. On failure errno tells why (ENOTDIR where
// something else stands there, ENAMETOOLONG for a path that does not fit).
int path_is_listable_dir(const char* path);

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
