#include "frontend/host/data_folder.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "frontend/base/frontend_state.h"
#include "platform/log.h"
#include "platform/platform_files.h"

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

static void copy_path(char* out, const char* text)
{
    const size_t n = strlen(text);
    if (n >= PATH_CAPACITY) {  // a cut folder name would point elsewhere
        out[0] = 0;
        return;
    }
    memcpy(out, text, n + 1);
}

void fe_choose_data_dir(const char* base_dir, bool portable, const char* title, char* out)
{
    if (base_dir[0] && !getenv("APPIMAGE")) {
        char marker[PATH_CAPACITY];
        const bool marked = path_join(marker, sizeof marker, base_dir, "portable.txt") && path_is_file(marker);
        if (portable || marked) {
            copy_path(out, base_dir);
            return;
        }
    }
    char name[APP_NAME_CAPACITY];
    fe_app_name(title, name);
    char* pref = SDL_GetPrefPath("Quillbarrow", name);
    if (pref) {
        copy_path(out, pref);
        SDL_free(pref);
    } else {
        copy_path(out, base_dir);
    }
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
