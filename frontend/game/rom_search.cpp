/*
 * Collects full candidate paths in order of preference, then takes the first that is a file.
 * Building the list and testing it are separate steps, so the order of the add calls is the search
 * order. The caller's buffer is both input and result, and is written only on success.
 */
#include "frontend/game/rom_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "platform/log.h"
#include "platform/home_folder.h"
#include "platform/paths.h"

namespace {

// One slot for each add call in rom_search. A further search place needs a larger value, or the
// last one added is dropped silently.
constexpr int CANDIDATE_MAX = 7;

struct candidates {
    char paths[CANDIDATE_MAX][PATH_CAPACITY];
    int count = 0;

    // Adds folder/name; a joined path that would be cut is left out.
    void add(const char* folder, const char* name)
    {
        // The count moves only after a successful join, so a path that did not fit leaves its slot
        // to the next candidate.
        if (count < CANDIDATE_MAX && path_join(paths[count], PATH_CAPACITY, folder, name))
            count++;
    }
};

}  // namespace

void rom_search(const char* name, char* path)
{
    if (path[0] && (path_is_file(path) || path_is_dir(path)))
        return;
    if (!name || !name[0])
        return;

    static candidates found;  // 14 KiB: kept off the stack
    // The list is static and keeps the previous search's entries, so it is emptied by hand. For
    // the same reason two searches must not run at once.
    found.count = 0;
    // Can be reused for every place, since add joins it into the candidate's own buffer at once.
    char folder[PATH_CAPACITY];
    if (fe.base_path[0])
        found.add(fe.base_path, name);
    found.add(fe.data_dir, name);
    if (path_join(folder, sizeof folder, fe.data_dir, "roms"))
        found.add(folder, name);
    char home[PATH_CAPACITY];
    if (home_dir(home, sizeof home)) {
        if (path_join(folder, sizeof folder, home, "Downloads"))
            found.add(folder, name);
        if (path_join(folder, sizeof folder, home, "roms"))
            found.add(folder, name);
    }
    const char* appimage = std::getenv("APPIMAGE");
    if (appimage && appimage[0]) {
        path_dirname(appimage, folder, sizeof folder);
        found.add(folder, name);
    }
    found.add("", name);

    for (int i = 0; i < found.count; i++) {
        if (!path_is_file(found.paths[i]))
            continue;
        char full[PATH_CAPACITY];
        path_full(found.paths[i], full, sizeof full);
        // Copies the full capacity, so path must really be that large.
        std::memcpy(path, full, PATH_CAPACITY);
        log_printf("found %s at %s", name, message_path(path));
        return;
    }
}
