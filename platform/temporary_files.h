// Temporary files of this program: their names, making one exclusively
// beside the file it is to replace, and the sweep of those whose writer no
// longer runs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>

#include "platform/paths.h"
#include "platform/writer_lock.h"

// Temporary files are named "<target>.rq7k-<pid>-<counter>.tmp": the mark
// keeps them apart from any name a user gives a file, the pid keeps two
// processes apart and the counter two writes of one process. Whether the
// writer still runs its lock on the file tells (writer_lock.h); the pid
// only where the file system keeps no locks.
inline constexpr char TEMPORARY_MARK[] = ".rq7k-";
inline constexpr char TEMPORARY_SUFFIX[] = ".tmp";

// The longest path write_file_atomic writes: its temporary file's name is a
// path too. Whoever checks a path that is to be written checks it against
// this.
inline constexpr size_t TEMPORARY_SUFFIX_MAX = sizeof TEMPORARY_MARK - 1 + std::numeric_limits<int>::digits10 + 1 + 1
                                               + std::numeric_limits<unsigned>::digits10 + 1 + sizeof TEMPORARY_SUFFIX
                                               - 1;
inline constexpr size_t WRITABLE_PATH_MAX = PATH_CAPACITY - 1 - TEMPORARY_SUFFIX_MAX;

// The name a save gives the file it replaces when it keeps it: "<file>.bak".
// A temporary name of such a name is the replaced file's second name while
// the save runs; the sweep leaves those to finish_interrupted_saves.
inline constexpr char BACKUP_SUFFIX[] = ".bak";
// The backup's name of path in out (PATH_CAPACITY bytes); false when it does
// not fit as a path to be written (WRITABLE_PATH_MAX).
bool backup_name(char* out, const char* path);
// Whether a temporary name's target (its first bytes) is such a name.
bool names_replaced_file(std::string_view target);

// Where no lock tells whether a writer runs, the sweep never removes a
// temporary file written less than this long ago: a writer in another pid
// namespace (a container sharing the folder) cannot be asked about, and its
// file is never older than one write. A killed save's files are finished
// whatever their age (finish_interrupted_saves).
inline constexpr time_t STALE_TEMPORARY_AGE_SECONDS = 60;

// The name of a temporary file that write_file_atomic makes for target, with
// the writer's pid and the counter of its writes. 1 when it fitted in out.
int temporary_name(char* out, size_t size, const char* target, long pid, unsigned counter);

// Whether the name (without its folder) is exactly one that temporary_name
// forms for a target of at least one character: the target's length (the
// name's first bytes) in *target_length, its writer in *pid. Names of any
// other form, those of earlier builds among them, are not.
bool parse_temporary_name(const char* name, size_t* target_length, long* pid);

// Whether the process pid may be the writer of a temporary file last changed
// at changed (the later of its modification and status-change times, as
// temporary_last_change gives them): it runs and did not start after that,
// a pid taken again by a later process being no writer of an older file.
// Unsure counts as may. Only where no lock tells (writer_lock.h).
bool temporary_writer_may_run(long pid, time_t changed);
struct stat;
time_t temporary_last_change(const struct stat& st);

// What is known of the writer of a temporary file.
enum class temporary_writer {
    gone,     // its lock was taken (the look holds it), or no lock tells and its pid rules it out
    running,  // it holds its lock (or another finisher holds the file)
    may_run,  // the file cannot be opened, or no lock tells and its pid may be it still
};
// Judges the writer (pid, from the name) of the temporary file name, st
// its lstat, in the folder open as dir: by its lock, which look then holds
// when the writer is gone; only where the file system keeps no locks, by
// temporary_writer_may_run. A file that cannot be opened is left to its
// writer: its pid tells nothing of a writer in another pid namespace.
temporary_writer judge_temporary_writer(int dir, const char* name, long pid, const struct stat& st,
                                        leftover_look* look);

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
// never through a link, named by temporary_name (its name in temp, of size
// bytes), and takes its writer's lock (lock_as_writer), which lasts as long
// as the descriptor; the descriptor, or -1 with errno (ENAMETOOLONG when the
// name does not fit). Where the file system keeps no locks the file is made
// without one.
int create_temporary(const char* path, char* temp, size_t size);
// create_temporary's file opened as a stream in mode ("w", "wb"); null with
// errno, and no file left, when either step fails.
FILE* create_temporary_stream(const char* path, char* temp, size_t size, const char* mode);

// Removes the temporary files of write_file_atomic in the folder (not below
// it) whose writer is gone: regular files named by temporary_name whose
// writer's lock can be taken; where the file system keeps no locks, those
// last written at least a minute before now (the time of day, as time()
// gives it) whose writer temporary_writer_may_run rules out. No other name
// counts, whatever it ends in, nor the second name of a file a save replaced
// (a target ending in BACKUP_SUFFIX): it may be the file's only copy. Returns
// how many were removed.
int remove_stale_temporaries(const char* folder, time_t now);
