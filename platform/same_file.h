// Whether two stat records are of one file: the same device and inode, as
// two names of one file (hard links) are.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

inline bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name (relative to the folder open as dir, or AT_FDCWD) names the
// file of the stat record itself, no link followed: checked right before a
// name is removed or renamed, so that a name that passed to another file
// meanwhile is left to that file's owner.
inline bool names_file(int dir, const char* name, const struct stat& file)
{
    struct stat now;
    return fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, file);
}
