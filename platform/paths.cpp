/*
 * Joins and splits path texts, asks the file system what stands at a path, and makes folders.
 * Joining, splitting and path_full work on the text without looking at the entries it names, while
 * the path_is checks ask the system anew at each call, so an answer can be outdated by another
 * process. path_fits keeps null and overlong paths from the checks, fopen_utf8 and make_dirs,
 * which in turn goes by path_is_dir at each step.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The count stops at PATH_CAPACITY, so a longer text is read no further: 2047 bytes fit, 2048
// leave no room for the terminator.
bool path_fits(const char* path) { return path && strnlen(path, PATH_CAPACITY) < PATH_CAPACITY; }

FILE* fopen_utf8(const char* path, const char* mode)
{
    if (!path_fits(path) || !mode || strnlen(mode, 8) >= 8)
        return nullptr;
    return std::fopen(path, mode);
}

int path_join(char* out, size_t size, const char* folder, const char* name)
{
    const size_t folder_len = std::strlen(folder);
    int written;
    if (folder_len == 0)
        written = std::snprintf(out, size, "%s", name);
    else if (folder[folder_len - 1] == '/')
        written = std::snprintf(out, size, "%s%s", folder, name);
    else
        written = std::snprintf(out, size, "%s/%s", folder, name);
    // snprintf returns the length the whole text needs, so a result equal to size is already cut:
    // "ab/c" needs 4 and fits size 5, not 4.
    return written >= 0 && size_t(written) < size ? 1 : 0;
}

const char* path_basename(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void path_dirname(const char* path, char* out, size_t size)
{
    if (size == 0)
        return;
    std::snprintf(out, size, "%s", path);
    char* slash = std::strrchr(out, '/');
    if (!slash)
        out[0] = '\0';
    else if (slash == out)
        out[1] = '\0';
    else
        *slash = '\0';
}

int path_is_file(const char* path)
{
    struct stat st;
    return path_fits(path) && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int path_is_regular(const char* path)
{
    struct stat st;
    return path_fits(path) && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int path_itself_is_non_regular(const char* path)
{
    struct stat st;
    return path_fits(path) && lstat(path, &st) == 0 && !S_ISREG(st.st_mode) ? 1 : 0;
}

int path_is_dir(const char* path)
{
    struct stat st;
    return path_fits(path) && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int path_is_listable_dir(const char* path)
{
    if (!path_fits(path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return 0;
    }
    // Without AT_EACCESS the check would go by the real user, who may differ from the one later
    // opens are judged by.
    return faccessat(AT_FDCWD, path, R_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
}

int path_full(const char* path, char* out, size_t size)
{
    // With the working folder "/w", "../x//y/" becomes "/w/../x//y/" and folds to "/x/y". Links
    // are not looked up, so ".." removes the name before it, even where that name is a link
    // leading elsewhere.
    std::string joined;
    bool ok = path && *path && size > 0;
    if (ok && path[0] != '/') {
        char cwd[PATH_CAPACITY];
        ok = getcwd(cwd, sizeof cwd) != nullptr;
        if (ok)
            joined = std::string(cwd) + "/";
    }
    std::string folded;
    if (ok) {
        joined += path;
        size_t pos = 0;
        while (pos < joined.size()) {
            size_t end = joined.find('/', pos);
            if (end == std::string::npos)
                end = joined.size();
            const std::string_view part(joined.data() + pos, end - pos);
            if (part == "..") {
                // At the root nothing is left to drop, so "/.." ends as "/".
                const size_t last = folded.rfind('/');
                folded.resize(last == std::string::npos ? 0 : last);
            } else if (!part.empty() && part != ".") {
                folded.push_back('/');
                folded.append(part);
            }
            pos = end + 1;
        }
        if (folded.empty())
            folded.push_back('/');
        ok = folded.size() < size && folded.size() < PATH_CAPACITY;
    }
    if (ok) {
        // The result was built in a string of its own, so out may be path itself.
        std::memcpy(out, folded.c_str(), folded.size() + 1);
        return 1;
    }
    if (path && out != path && size > 0)
        std::snprintf(out, size, "%s", path);
    return 0;
}

int make_dirs(const char* path)
{
    if (!path_fits(path) || !*path) {
        errno = path ? (*path ? ENAMETOOLONG : ENOENT) : EINVAL;
        return 0;
    }
    char buf[PATH_CAPACITY];
    std::snprintf(buf, sizeof buf, "%s", path);
    size_t len = std::strlen(buf);
    while (len > 1 && buf[len - 1] == '/')
        buf[--len] = '\0';
    // Each folder on the way, then the folder itself; the first that cannot
    // be made or entered ends it with its own reason (those behind it would
    // only fail for want of it).
    for (size_t i = 1; i <= len; ++i) {
        if (i < len && buf[i] != '/')
            continue;
        // Cutting the text here names one folder at a time: "/a/b" is tried as "/a", then "/a/b".
        // The loop starts at 1 so that a leading separator is never cut to an empty name.
        buf[i] = '\0';
        if (!path_is_dir(buf)) {
            const int made = mkdir(buf, 0777) == 0 ? 0 : errno;
            // Not mkdir's result: "already exists" may also mean a file sits
            // there, and another process may have made the folder meanwhile.
            if (!path_is_dir(buf)) {
                errno = made == 0 || made == EEXIST ? ENOTDIR : made;
                return 0;
            }
        }
        if (i < len)
            buf[i] = '/';
    }
    return 1;
}

