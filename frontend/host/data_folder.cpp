#include "frontend/host/data_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "frontend/base/frontend_state.h"
#include "platform/log.h"
#include "platform/dir_listing.h"
#include "platform/home_folder.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"

void fe_app_name(const char* title, char out[APP_NAME_CAPACITY])
{
    size_t n = 0;
    for (size_t i = 0; title[i]; i++) {
        if (i > 0 && n >= 125)
            break;
        const char c = title[i];
        if (c == ':') {
            if (n > 0 && out[n - 1] == ' ')
                n--;
            out[n++] = ' ';
            out[n++] = '-';
        } else if (strchr("<>\"/\\|?*", c)) {
            out[n++] = '_';
        } else {
            out[n++] = c;
        }
    }
    out[n] = 0;
}

namespace {

// The per-user folder by the XDG base-directory rule, where the media
// library's preference folder stands in a usual environment:
// "$XDG_DATA_HOME/Quillbarrow/<name>/", else "<home>/.local/share/...". An
// empty or relative XDG_DATA_HOME is passed over as the rule says (it would
// put the folder below the working folder, or at the root when empty), and
// so is a home folder that is the root; "" when there is no home folder.
std::string user_data_dir(const char* name)
{
    const char* xdg = getenv("XDG_DATA_HOME");
    std::string root;
    if (xdg && xdg[0] == '/') {
        root = xdg;
    } else {
        char home[PATH_CAPACITY];
        if (!home_dir(home, sizeof home))
            return "";
        root = home;
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        if (root.empty())
            return "";
        root += "/.local/share";
    }
    if (root.back() != '/')
        root += '/';
    return root + "Quillbarrow/" + name + "/";
}

// The folder the files belong in, and whether it is the program's own.
std::string wanted_data_dir(const char* base_dir, bool portable, const char* title, bool* is_base)
{
    *is_base = false;
    if (base_dir[0] && !getenv("APPIMAGE")) {
        char marker[PATH_CAPACITY];
        const bool marked = path_join(marker, sizeof marker, base_dir, "portable.txt") && path_is_file(marker);
        if (portable || marked) {
            *is_base = true;
            return base_dir;
        }
    }
    char name[APP_NAME_CAPACITY];
    fe_app_name(title, name);
    return user_data_dir(name);
}

}  // namespace

int fe_data_dir_usable(const char* path, char* reason, size_t reason_size)
{
    if (!path[0]) {
        std::snprintf(reason, reason_size, "the folder is not known");
        return 0;
    }
    if (strlen(path) >= PATH_CAPACITY - DATA_NAME_ROOM) {
        std::snprintf(reason, reason_size, "the path is longer than %zu bytes", PATH_CAPACITY - DATA_NAME_ROOM - 1);
        return 0;
    }
    if (!make_dirs(path)) {
        // The reason of the first folder on the way that could not be made
        // or entered, unless the folder's own name is taken.
        const int cause = errno;
        // Named without its closing separators, which would make stat fail on a file.
        std::string bare = path;
        while (bare.size() > 1 && bare.back() == '/')
            bare.pop_back();
        struct stat st;
        if (stat(bare.c_str(), &st) == 0)
            std::snprintf(reason, reason_size, "%s stands in its place",
                          S_ISREG(st.st_mode) ? "a regular file" : "something other than a folder");
        else
            std::snprintf(reason, reason_size, "%s", strerror(cause));
        return 0;
    }
    if (access(path, W_OK | X_OK) != 0) {
        std::snprintf(reason, reason_size, "%s", strerror(errno));
        return 0;
    }
    return 1;
}

void fe_choose_data_dir(const char* base_dir, bool portable, const char* title, char* out, char* notice,
                        size_t notice_size)
{
    out[0] = 0;
    notice[0] = 0;
    bool is_base = false;
    const std::string wanted = wanted_data_dir(base_dir, portable, title, &is_base);
    char reason[256];
    if (fe_data_dir_usable(wanted.c_str(), reason, sizeof reason)) {
        memcpy(out, wanted.c_str(), wanted.size() + 1);
        return;
    }
    std::string told = wanted.empty() ? std::string("no per-user data folder: ") + NO_HOME_FOLDER
                                      : "data folder " + wanted + " not usable: " + reason;
    char fallback_reason[256];
    if (!is_base && fe_data_dir_usable(base_dir, fallback_reason, sizeof fallback_reason)) {
        memcpy(out, base_dir, strlen(base_dir) + 1);
        told += std::string("; using ") + base_dir;
    } else {
        if (!is_base && base_dir[0])
            told += std::string("; ") + base_dir + " not usable either: " + fallback_reason;
        told += std::string("; ") + NO_DATA_FOLDER + ", nothing is saved";
    }
    std::snprintf(notice, notice_size, "%s", told.c_str());
}

void fe_remove_stale_temporaries()
{
    const time_t now = time(nullptr);
    int removed = 0;
    // An empty path would name the working folder, which is not ours.
    for (const char* folder : {fe.data_dir, fe.states_dir, fe.nvram_dir, fe.screenshots_dir})
        if (*folder)
            removed += remove_stale_temporaries(folder, now);
    dir_entry* games = nullptr;
    const int count = *fe.states_dir ? list_dir(fe.states_dir, &games) : -1;
    for (int i = 0; i < count; i++) {
        char folder[PATH_CAPACITY];
        if (games[i].is_dir && path_join(folder, sizeof folder, fe.states_dir, games[i].name))
            removed += remove_stale_temporaries(folder, now);
    }
    free(games);
    if (removed > 0)
        log_printf("removed %d temporary file%s left by writers that no longer run", removed, removed == 1 ? "" : "s");
}
