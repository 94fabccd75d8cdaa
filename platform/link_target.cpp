/*
 * Follows symbolic links one per round until the path names something else or nothing, so that a
 * write can go to the file behind them.
 */
#include "platform/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/paths.h"

namespace {

bool copy_path(char* out, size_t size, const char* path)
{
    const int n = std::snprintf(out, size, "%s", path);
    if (n >= 0 && size_t(n) < size)
        return true;
    errno = ENAMETOOLONG;
    return false;
}

}  // namespace

int link_target(const char* path, char* out, size_t size)
{
    char current[PATH_CAPACITY];
    if (!copy_path(current, sizeof current, path))
        return 0;
    for (int links = 0;; links++) {
        struct stat st;
        if (lstat(current, &st) != 0) {
            if (errno != ENOENT)
                return 0;
            break;  // nothing there: the file a write creates
        }
        if (!S_ISLNK(st.st_mode))
            break;
        // Tested before following: a chain of exactly LINK_CHAIN_MAX links passes, and a loop ends
        // here.
        if (links == LINK_CHAIN_MAX) {
            errno = ELOOP;
            return 0;
        }
        char target[PATH_CAPACITY];
        const ssize_t length = readlink(current, target, sizeof target);
        if (length < 0)
            return 0;
        // readlink cuts silently and adds no NUL, so a full buffer may hold a cut target and has
        // no room for the NUL.
        if (size_t(length) >= sizeof target) {
            errno = ENAMETOOLONG;
            return 0;
        }
        target[length] = '\0';
        char folder[PATH_CAPACITY];
        path_dirname(current, folder, sizeof folder);
        // A relative target counts from the link's own folder: /a/b pointing to c gives /a/c.
        if (target[0] == '/' ? !copy_path(current, sizeof current, target)
                             : !path_join(current, sizeof current, folder, target)) {
            errno = ENAMETOOLONG;
            return 0;
        }
    }
    return copy_path(out, size, current) ? 1 : 0;
}
