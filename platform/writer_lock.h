// Telling by a temporary file itself whether its writer still runs: the
// writer holds an open-file-description lock on each temporary file it makes
// for as long as its write runs. The kernel drops such a lock with the
// writer's last descriptor of the file, however the process ends and in
// whatever pid namespace it runs, so a lock that another can take says that
// the writer is gone. Nothing waits for a lock: each try answers at once.
#pragma once

#include <sys/stat.h>

// What a try at a lock found.
enum class lock_try {
    taken,    // the lock is the caller's now
    held,     // another holds a lock that excludes it
    refused,  // the file system keeps no such locks (or the kernel has none)
};

// The writer's lock on a file it holds open for writing (fd).
lock_try lock_as_writer(int fd);

// What a look at a temporary file tells of its writer.
enum class writer_seen {
    gone,      // no writer holds it: the look holds it now, for the caller alone to finish
    running,   // its writer holds it, another finisher does, or the name went meanwhile
    refused,   // no lock tells: the file system keeps none
    unopened,  // the file cannot be opened (no free descriptor, no permission): left to its writer
};

// A look at a temporary file in a folder, which holds it once it found the
// writer gone, until the look goes: a shared lock keeps every writer from
// taking the file as its own, and an exclusive flock(2), which a read-only
// descriptor can take, keeps every other finisher off it. So while the
// caller finishes the file, the name can pass to no other file but by the
// caller's own hand.
class leftover_look {
public:
    leftover_look() = default;
    ~leftover_look();
    leftover_look(leftover_look&& other) noexcept;
    leftover_look& operator=(leftover_look&& other) noexcept;
    leftover_look(const leftover_look&) = delete;
    leftover_look& operator=(const leftover_look&) = delete;

    // Looks at the regular file name in the folder open as dir (never
    // through a link): gone only when the locks were taken and name still
    // names the file locked.
    writer_seen look(int dir, const char* name);

    // Whether the look holds a file: its last look found the writer gone.
    bool holds() const { return fd_ >= 0; }
    // The held file's stat record (while holds()).
    const struct stat& file() const { return file_; }

private:
    void release();

    int fd_ = -1;
    struct stat file_ {};
};
