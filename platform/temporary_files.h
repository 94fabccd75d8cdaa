// Temporary files of this program: their names, making one exclusively
// beside the file it is to replace, and the sweep of those whose writer no
// longer runs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <limits>

#include "platform/paths.h"

// The longest path write_file_atomic writes: its temporary file's name, the
// path and ".<pid>.<counter>.tmp", is a path too. Whoever checks a path that
// is to be written checks it against this.
inline constexpr size_t TEMPORARY_SUFFIX_MAX =
    1 + std::numeric_limits<int>::digits10 + 1 + 1 + std::numeric_limits<unsigned>::digits10 + 1 + 4;
inline constexpr size_t WRITABLE_PATH_MAX = PATH_CAPACITY - 1 - TEMPORARY_SUFFIX_MAX;

// The name of a temporary file that write_file_atomic makes for target:
// "<target>.<pid>.<counter>.tmp" with the writer's pid and the counter of
// its writes. 1 when it fitted in out.
int temporary_name(char* out, size_t size, const char* target, long pid, unsigned counter);
// Whether the name (without its folder) is one that temporary_name forms
// for a target of at least one character, exactly; its writer in *pid.
bool temporary_name_writer(const char* name, long* pid);

// The next temporary name of this process for target, in out; false when it
// does not fit.
bool next_temporary_name(char* out, size_t size, const char* target);

// Makes a new entry of this process beside target, exclusively, by make
// (given the name; -1 with errno on failure), its name in temp; make's
// result, or -1 with errno.
template <typename maker>
int make_temporary(const char* target, char* temp, size_t size, maker make)
{
    constexpr int tries = 64;
    for (int i = 0; i < tries; ++i) {
        if (!next_temporary_name(temp, size, target)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int made = make(temp);
        if (made >= 0 || errno != EEXIST)
            return made;
        // The name is taken by a file an earlier process of this pid left.
    }
    return -1;  // errno is EEXIST
}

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
