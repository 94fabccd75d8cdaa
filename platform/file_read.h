// Reading files: a file read whole that comes from outside, within a bound
// (whatever is not a regular file, or is larger than the largest file of its
// kind, is refused at once with the reason, before any byte of it is read),
// and a regular file opened for reading without blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Room for a refusal's text.
inline constexpr size_t FILE_REFUSAL_CAPACITY = 160;

// The regular file at path, of at most limit bytes, plus one NUL behind it,
// in a malloc'd buffer the caller frees; *size is the length without the
// NUL. Null with the reason in reason ("it is a folder", "it is not a regular
// file", "it is too large (N bytes, at most M)" or the system's text) and
// errno telling the cause: ENOENT when nothing is there, EISDIR for a folder,
// ENODEV for anything else that is no regular file, EFBIG when
// too large, ENOMEM when memory runs out. Files of 2 GiB and more are
// refused as too large whatever the limit.
char* read_file_within(const char* path, uint64_t limit, size_t* size, char* reason, size_t reason_size);

// The whole regular file plus one NUL byte behind it, for a reader that
// sets no bound of its own and words no reason: null for anything that is
// not a regular file, for files of 2 GiB and more, when memory runs out or
// the file cannot be read whole.
char* read_whole_file(const char* path, size_t* size);

// The same checks alone, with the file's size in *size when it passes: 1
// when the file could be read within the limit, else 0 as above.
int check_file_within(const char* path, uint64_t limit, uint64_t* size, char* reason, size_t reason_size);

// Opens an existing regular file for binary reading. Never blocks: a FIFO,
// device or folder at the path gives null at once. On failure errno tells
// why, except for a path that names something other than a regular file,
// which leaves errno as it was.
FILE* fopen_read_regular(const char* path);

// The size in bytes of an open file: 1 and *size, or 0 (size untouched) when
// the system cannot tell it.
int open_file_size(FILE* file, uint64_t* size);
