// Whether two stat records are of one file: the same device and inode, as
// two names of one file (hard links) are.
#pragma once

#include <sys/stat.h>

inline bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
