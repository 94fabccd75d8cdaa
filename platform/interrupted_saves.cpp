#include "platform/interrupted_saves.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/temporary_files.h"

namespace {

// A temporary file whose writer no longer runs.
struct leftover {
    std::string name;
    std::string target;
    time_t changed;
};

// The folder's leftovers of writers that no longer run.
std::vector<leftover> leftovers_in(const char* folder)
{
    std::vector<leftover> found;
    DIR* dir = opendir(*folder ? folder : ".");
    if (!dir)
        return found;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        size_t target_length = 0;
        long pid = 0;
        struct stat st;
        if (!parse_temporary_name(entry->d_name, &target_length, &pid)
            || fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const time_t changed = temporary_last_change(st);
        if (!temporary_writer_may_run(pid, changed))
            found.push_back({entry->d_name, std::string(entry->d_name, target_length), changed});
    }
    closedir(dir);
    return found;
}

struct folder_paths {
    const char* folder;
    std::string at(const std::string& name) const
    {
        char path[PATH_CAPACITY];
        return path_join(path, sizeof path, folder, name.c_str()) ? path : "";
    }
};

// lstat of the path: 1 when something stands there, 0 when nothing does,
// -1 when it cannot be told.
int look_at(const std::string& path, struct stat* st)
{
    if (lstat(path.c_str(), st) == 0)
        return 1;
    return errno == ENOENT ? 0 : -1;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the file of a was last written before that of b: their
// modification times, which a link or a rename keeps (the status change
// time they renew says nothing of the contents' age).
bool written_before(const struct stat& a, const struct stat& b)
{
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec < b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

}  // namespace

int finish_interrupted_saves(const char* folder, time_t now, whole_file_check is_whole)
{
    if (!path_fits(folder))
        return 0;
    const folder_paths paths{folder};
    const std::vector<leftover> found = leftovers_in(folder);
    int put_back = 0;
    // First the new files, so that a replaced file's name is judged against
    // the file that is to stand at the name.
    for (const leftover& file : found) {
        if (names_replaced_file(file.target))
            continue;
        const std::string path = paths.at(file.name), target = paths.at(file.target);
        struct stat st;
        if (!path.empty() && !target.empty() && look_at(target, &st) == 0 && is_whole && is_whole(path.c_str())
            && std::rename(path.c_str(), target.c_str()) == 0)
            ++put_back;
    }
    for (const leftover& file : found) {
        if (!names_replaced_file(file.target))
            continue;
        const std::string path = paths.at(file.name), backup = paths.at(file.target);
        const std::string own = paths.at(file.target.substr(0, file.target.size() - (sizeof BACKUP_SUFFIX - 1)));
        struct stat aside, standing;
        if (path.empty() || backup.empty() || own.empty() || lstat(path.c_str(), &aside) != 0)
            continue;
        const int there = look_at(own, &standing);
        if (there == 0) {
            put_back += std::rename(path.c_str(), own.c_str()) == 0;
        } else if (there == 1 && !same_file(standing, aside)) {
            // A later save may have finished meanwhile (the aside was a
            // second name of the file at its name when that save began):
            // its backup is then newer than the aside, which is never put
            // over it.
            struct stat kept;
            const int backed = look_at(backup, &kept);
            if (backed == 1 && same_file(kept, aside)) {
                unlink(path.c_str());  // the backup already, by its own name
            } else if (backed == 1 && S_ISREG(kept.st_mode) && written_before(aside, kept)) {
                if (written_before(aside, standing))
                    unlink(path.c_str());  // older than both: one they replaced
            } else {
                put_back += std::rename(path.c_str(), backup.c_str()) == 0;
            }
        } else if (there == 1 && now - file.changed >= STALE_TEMPORARY_AGE_SECONDS) {
            unlink(path.c_str());
        }
    }
    return put_back;
}
