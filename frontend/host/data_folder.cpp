#include "frontend/host/data_folder.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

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
