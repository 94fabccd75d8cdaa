// Telling by a temporary file itself whether its writer still runs: the
// writer holds an open-file-description lock on each temporary file it makes
// for as long as its write runs. The kernel drops such a lock with the
// writer's last descriptor of the file, however the process ends and in
// whatever pid namespace it runs, so a lock that another can take says that
// the writer is gone. Nothing waits for a lock: each try answers at once.
#pragma once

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
    gone,     // no writer holds it: the look holds it now, for the caller to finish
    running,  // its writer holds it (or the name went meanwhile)
    unknown,  // no lock tells (refused, or the file cannot be opened)
};

// A look at a temporary file in a folder, which holds a shared lock on it
// once it found the writer gone, until the look goes: while the caller
// finishes the file, no writer can take it as its own.
class leftover_look {
public:
    leftover_look() = default;
    ~leftover_look();
    leftover_look(leftover_look&& other) noexcept;
    leftover_look& operator=(leftover_look&& other) noexcept;
    leftover_look(const leftover_look&) = delete;
    leftover_look& operator=(const leftover_look&) = delete;

    // Looks at the regular file name in the folder open as dir (never
    // through a link): gone only when the lock was taken and name still
    // names the file locked.
    writer_seen look(int dir, const char* name);

    // Whether the look holds a file: its last look found the writer gone.
    bool holds() const { return fd_ >= 0; }

private:
    void release();

    int fd_ = -1;
};
