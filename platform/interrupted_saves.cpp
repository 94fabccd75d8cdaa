#include "platform/interrupted_saves.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/same_file.h"
#include "platform/temporary_files.h"
#include "platform/writer_lock.h"

namespace {

// A temporary file of a save whose writer is gone, held while it is
// finished (where no lock tells, only its stat record is kept): each of its
// name's removal or rename is made only while the name names that file.
struct leftover {
    std::string name;
    std::string target;
    leftover_look look;
    struct stat file;

    // Whether path, this file's name in its folder, names it still.
    bool names(const std::string& path) const { return names_file(AT_FDCWD, path.c_str(), file); }
};

// The temporary files of one file's saves found in a folder: those whose
// writer is gone, and whether a writer of one still runs.
struct file_saves {
    std::vector<leftover> gone;
    bool running = false;
};

// The file whose save made a temporary file for target: target itself, or
// the file whose backup target is.
std::string saved_file(const std::string& target)
{
    return names_replaced_file(target) ? target.substr(0, target.size() - (sizeof BACKUP_SUFFIX - 1)) : target;
}

// The folder's temporary files of saves, by the file saved; of the file
// named only alone when only is not empty, own (a name) passed over.
std::map<std::string, file_saves> saves_in(const char* folder, const std::string& only, const std::string& own)
{
    std::map<std::string, file_saves> found;
    DIR* dir = opendir(*folder ? folder : ".");
    if (!dir)
        return found;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        size_t target_length = 0;
        long pid = 0;
        struct stat st;
        if (!parse_temporary_name(entry->d_name, &target_length, &pid) || own == entry->d_name
            || fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string target(entry->d_name, target_length), file = saved_file(target);
        if (!only.empty() && file != only)
            continue;
        leftover_look look;
        switch (judge_temporary_writer(fd, entry->d_name, pid, st, &look)) {
        case temporary_writer::gone: {
            const struct stat held = look.holds() ? look.file() : st;
            found[file].gone.push_back({entry->d_name, target, std::move(look), held});
            break;
        }
        case temporary_writer::running: found[file].running = true; break;
        case temporary_writer::may_run: break;  // where nothing tells: left to it, and the rest finished
        }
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

// A new file: it takes the empty name it was written for; while a file
// stands there it never took the name, and its save is over. 1 when put back.
int finish_new_file(const folder_paths& paths, const leftover& file, whole_file_check is_whole)
{
    const std::string path = paths.at(file.name), target = paths.at(file.target);
    struct stat st;
    if (path.empty() || target.empty())
        return 0;
    const int there = look_at(target, &st);
    if (there == 1) {
        if (file.names(path))
            unlink(path.c_str());
        return 0;
    }
    return there == 0 && is_whole && is_whole(path.c_str()) && file.names(path)
           && std::rename(path.c_str(), target.c_str()) == 0;
}

// The second name of the file a save replaced, of the file's latest save:
// back at the file's name when that is empty; gone when it is only another
// name of the file or of its backup; else the backup, since the new file
// took the name. 1 when put back.
int finish_replaced_file(const folder_paths& paths, const leftover& file)
{
    const std::string path = paths.at(file.name), backup = paths.at(file.target);
    const std::string own = paths.at(saved_file(file.target));
    const struct stat& aside = file.file;
    struct stat standing, kept;
    if (path.empty() || backup.empty() || own.empty())
        return 0;
    const int there = look_at(own, &standing);
    if (there == 0)
        return file.names(path) && std::rename(path.c_str(), own.c_str()) == 0;
    if (there != 1)
        return 0;
    // A rename between two names of one file changes nothing: the second
    // name is removed instead.
    if (same_file(standing, aside) || (look_at(backup, &kept) == 1 && same_file(kept, aside))) {
        if (file.names(path))
            unlink(path.c_str());
        return 0;
    }
    return file.names(path) && std::rename(path.c_str(), backup.c_str()) == 0;
}

// Finishes the saves whose writers are gone, file by file: a file one of
// whose saves still runs keeps all its temporary files, since a second name
// made a moment ago is not yet locked while its save's new file is. Sets
// *running when that was so.
int finish_leftovers(const char* folder, std::map<std::string, file_saves> found, whole_file_check is_whole,
                     bool* running)
{
    const folder_paths paths{folder};
    int put_back = 0;
    for (const auto& [file, saves] : found) {
        if (saves.running) {
            if (running)
                *running = true;
            continue;
        }
        for (const leftover& left : saves.gone)
            if (!names_replaced_file(left.target))
                put_back += finish_new_file(paths, left, is_whole);
        for (const leftover& left : saves.gone)
            if (names_replaced_file(left.target))
                put_back += finish_replaced_file(paths, left);
    }
    return put_back;
}

}  // namespace

int finish_interrupted_saves(const char* folder, whole_file_check is_whole)
{
    if (!path_fits(folder))
        return 0;
    return finish_leftovers(folder, saves_in(folder, "", ""), is_whole, nullptr);
}

int finish_interrupted_saves_of(const char* path, whole_file_check is_whole, const char* own, bool* running)
{
    if (running)
        *running = false;
    if (!path_fits(path) || !*path_basename(path))
        return 0;
    char folder[PATH_CAPACITY];
    path_dirname(path, folder, sizeof folder);
    return finish_leftovers(folder, saves_in(folder, path_basename(path), own ? path_basename(own) : ""), is_whole,
                            running);
}
