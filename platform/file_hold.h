// What stands at a name when a writer reads the file there, so that it can
// tell, just before it renames its own file over the name, whether the name
// still stands for the file it read: a writer that merges its changes into
// a file another process may replace meanwhile replaces nothing it did not
// read, and waits on no one.
#pragma once

#include <sys/stat.h>

class file_hold {
public:
    file_hold() = default;
    ~file_hold();
    file_hold(const file_hold&) = delete;
    file_hold& operator=(const file_hold&) = delete;

    // Holds what stands at path itself (a link as the link, never followed),
    // open by O_PATH (no reading, no waiting on a FIFO), which keeps its
    // inode from passing to another file while held; also nothing, when
    // nothing stands there. False with errno when it cannot be told (no
    // free descriptor, a file where a folder of the path should be).
    bool take(const char* path);

    // Whether path stands for the held file still (or for nothing still),
    // of the same size and modification and status-change times: no rename
    // over it, no write into it since.
    bool current(const char* path) const;

private:
    void release();

    int fd_ = -1;  // -1: nothing stood at the name
    struct stat seen_ {};
};
