#include "platform/free_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// rename that fails with EEXIST rather than replace what is at to.
bool rename_no_replace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second name, then the first removed.
    if (link(from, to) != 0)
        return false;
    if (unlink(from) == 0)
        return true;
    const int cause = errno;
    unlink(to);
    errno = cause;
    return false;
}

}  // namespace

int rename_to_free_name(const char* path, const char* base, char* out, size_t size)
{
    for (int i = 0; i < FREE_NAME_TRIES; i++) {
        const int n = i == 0 ? std::snprintf(out, size, "%s", base) : std::snprintf(out, size, "%s.%d", base, i);
        if (n < 0 || size_t(n) >= size) {
            errno = ENAMETOOLONG;
            return 0;
        }
        if (rename_no_replace(path, out))
            return 1;
        if (errno != EEXIST)
            return 0;
    }
    errno = EEXIST;
    return 0;
}
