// The ROM browser (screen 13): folders and locations, the target edition's
// archive or unzipped set, and the files that may be its ROM set.
#include "frontend/screens/rom_browser.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/settings/settings_model.h"
#include "frontend/settings/settings_store.h"
#include "platform/dir_listing.h"
#include "platform/home_folder.h"
#include "platform/paths.h"
#include "frontend/game/rom_status.h"

namespace {

// The adapter whose ROM set is being chosen.
const game_adapter& target_adapter()
{
    const int32_t t = fe.rom_target_edition;
    if (fe.set && t != fe.edition && t >= 0 && t < fe.set->count)
        return fe.set->adapters[t];
    return *fe.adapter;
}

bool ends_with_folded(const char* name, const char* ending, size_t ending_length)
{
    const size_t n = std::strlen(name);
    return n >= ending_length && strncasecmp(name + n - ending_length, ending, ending_length) == 0;
}

bool is_zip(const char* name) { return std::strlen(name) > 3 && ends_with_folded(name, ".zip", 4); }

// Whether the name ends with one of the ";"-separated endings.
bool matches_file_types(const char* name, const char* file_types)
{
    char types[128];
    std::snprintf(types, sizeof types, "%s", file_types);
    for (char* piece = types; *piece;) {
        char* end = std::strchr(piece, ';');
        const size_t length = end ? size_t(end - piece) : std::strlen(piece);
        if (length > 0 && ends_with_folded(name, piece, length))
            return true;
        if (!end)
            break;
        piece = end + 1;
    }
    return false;
}

void reset_position()
{
    fe.menu.cursor[screen_rom_browser] = 0;
    fe.menu.scroll[screen_rom_browser] = 0;
}

// Replaces the listing by the folder's, from the top, and makes it the
// browser's folder. One that cannot be listed is told, and the browser then
// holds no listing: the next frame opens again from browse_dir, so the
// notice stands until the player goes up or leaves. Those tries of every
// frame renew the notice without logging it again, and keep the cursor,
// so that the rows below can still be reached.
void show_folder(const char* folder)
{
    char path[PATH_CAPACITY];
    std::snprintf(path, sizeof path, "%s", folder);  // folder may be browse_dir itself
    const bool again = fe.browser_unlisted && std::strcmp(path, fe.browse_dir) == 0;
    rom_browser_free();
    std::memcpy(fe.browse_dir, path, sizeof path);
    dir_entry* entries = nullptr;
    const int count = list_dir(path, &entries);
    if (count >= 0) {
        fe.browser_entries = entries;
        fe.browser_count = count;
        fe.browser_listed = 1;
    } else if (again) {
        ui_toast_logged("Cannot open %s", message_path(path));
    } else {
        ui_toast("Cannot open %s", message_path(path));
    }
    fe.browser_unlisted = count < 0;
    if (!again)
        reset_position();
}

void show_locations()
{
    rom_browser_free();
    dir_entry* entries = nullptr;
    const int count = list_drives(&entries);
    fe.browser_drives = 1;
    fe.browser_listed = 1;
    if (count >= 0) {
        fe.browser_entries = entries;
        fe.browser_count = count;
    }
    reset_position();
}

// browse_dir when it is a folder, else the current ROM's folder, else the
// home folder (or the root when there is none).
void open_start_folder()
{
    char folder[PATH_CAPACITY] = "";
    if (fe.browse_dir[0] && path_is_dir(fe.browse_dir))
        std::memcpy(folder, fe.browse_dir, sizeof folder);
    else if (fe.rom_path[0])
        path_dirname(fe.rom_path, folder, sizeof folder);
    if (!folder[0] || !path_is_dir(folder))
        if (!home_dir(folder, sizeof folder))
            std::snprintf(folder, sizeof folder, "/");
    show_folder(folder);
}

void go_up()
{
    if (fe.browser_drives)
        return;
    char parent[PATH_CAPACITY];
    path_dirname(fe.browse_dir, parent, sizeof parent);
    if (parent[0] && std::strcmp(parent, fe.browse_dir) != 0)
        show_folder(parent);
    else
        show_locations();
}

// Activating an entry: the listing may be freed on the way, so the name is
// copied first and nothing of the listing is read afterwards.
void open_entry(const dir_entry& entry)
{
    char name[sizeof entry.name];
    std::memcpy(name, entry.name, sizeof name);
    const bool folder = entry.is_dir != 0;
    char path[PATH_CAPACITY];
    const bool fits = fe.browser_drives ? std::snprintf(path, sizeof path, "%s", name) < int(sizeof path)
                                        : path_join(path, sizeof path, fe.browse_dir, name) != 0;
    if (!fits) {
        ui_toast("Path too long: %s", message_path(name));
        return;
    }
    if (folder)
        show_folder(path);
    else
        rom_open_file(path);
}

// Whether the path is a set the target's check takes; else why not in
// message. That check takes a folder it cannot list for one whose every
// file is missing, so such a folder is refused for what it is, as a file
// that cannot be opened is.
bool check_set(const game_adapter& target, const char* path, char* message, size_t size)
{
    if (path_is_dir(path) && !path_is_listable_dir(path)) {
        message_target out{message, size};
        message_format(&out, 1, "cannot open %s: %s", message_path(path), std::strerror(errno));
        return false;
    }
    return target.check_rom(path, message, size);
}

// The items below the fixed ones; true when one was activated.
bool draw_entries(const game_adapter& target)
{
    for (int32_t i = 0; i < fe.browser_count; i++) {
        const dir_entry& entry = fe.browser_entries[i];
        char label[ROM_BROWSER_LABEL_SIZE];
        const char* value;
        if (!rom_browser_entry_row(entry, target, label, &value))
            continue;
        if (menu_item_value(label, value, nullptr, nullptr)) {
            open_entry(entry);
            return true;
        }
    }
    return false;
}

}  // namespace

bool rom_browser_entry_row(const dir_entry& entry, const game_adapter& target, char* label, const char** value)
{
    *value = nullptr;
    if (!settings_text_storable(entry.name))
        return false;
    if (entry.is_dir) {
        const size_t n = std::strlen(entry.name);
        const bool slash = n == 0 || entry.name[n - 1] != '/';
        std::snprintf(label, ROM_BROWSER_LABEL_SIZE, "%s%s", entry.name, slash ? "/" : "");
        *value = "folder";
        return true;
    }
    const bool game_file =
        is_zip(entry.name)
        || (adapter_text_given(target.file_types) && matches_file_types(entry.name, target.file_types));
    if (!game_file && !fe.browser_show_all)
        return false;
    std::snprintf(label, ROM_BROWSER_LABEL_SIZE, "%s", entry.name);
    if (target.rom_hint && std::strcmp(entry.name, target.rom_hint) == 0)
        *value = "expected name";
    else if (game_file)
        *value = "zip";
    return true;
}

void rom_browser_free()
{
    std::free(fe.browser_entries);
    fe.browser_entries = nullptr;
    fe.browser_count = 0;
    fe.browser_listed = 0;
    fe.browser_drives = 0;
    fe.browser_unlisted = 0;
}

void menu_screen_rom_browser()
{
    if (!fe.browser_listed && !fe.browser_drives)
        open_start_folder();
    const game_adapter& target = target_adapter();

    char title[160];
    if (fe.set)
        std::snprintf(title, sizeof title, "ROM: %s", target.name ? target.name : "");
    else
        std::snprintf(title, sizeof title, "ROM Selection");
    if (fe.browser_drives)
        menu_page_header(title, "Drives and locations");
    else
        menu_page_header(title, fe.browse_dir, subtitle_kind::path);

    if (menu_item_value(fe.browser_drives ? "(locations)" : ".. (parent folder)", nullptr, nullptr,
                        "Go up one level.")) {
        go_up();
        menu_footer();
        return;
    }
    if (!fe.browser_drives) {
        char archive[PATH_CAPACITY];
        if (target.rom_hint && target.rom_hint[0] && path_join(archive, sizeof archive, fe.browse_dir, target.rom_hint)
            && path_is_regular(archive)
            && menu_item_value("Use this folder's ROM", target.rom_hint, nullptr, archive)) {
            rom_open_file(archive);
            menu_footer();
            return;
        }
        if (menu_item_value("Use this folder", "unzipped set", nullptr,
                            "Use the ROM files in this folder (an unzipped Tavu set).")) {
            char folder[PATH_CAPACITY];
            std::memcpy(folder, fe.browse_dir, sizeof folder);
            rom_open_file(folder);
            menu_footer();
            return;
        }
    }
    const char* shown = fe.browser_show_all                     ? "All files"
                        : adapter_text_given(target.file_types) ? "Game files"
                                                                : "ZIP archives";
    int32_t step = 0;  // either way flips between the two choices
    if (menu_item_value("Show", shown, &step, "Toggle between the game's file types and every file.") || step)
        fe.browser_show_all = !fe.browser_show_all;

    if (draw_entries(target)) {
        menu_footer();
        return;
    }
    menu_footer();
    if (fe.menu_input.back && menu_top() == screen_rom_browser) {
        rom_browser_free();
        settings_write_all();
        menu_pop();
    }
}

void rom_open_file(const char* path)
{
    if (std::strlen(path) >= PATH_CAPACITY) {
        ui_error_box("ROM not usable", "The path is longer than %zu bytes.", PATH_CAPACITY - 1);
        return;
    }
    const bool other = fe.set && fe.rom_target_edition != fe.edition && fe.rom_target_edition >= 0
                       && fe.rom_target_edition < fe.set->count;
    const game_adapter* target = other ? &fe.set->adapters[fe.rom_target_edition] : fe.adapter;
    const char* name = path_basename(path);
    char message[512] = "";
    if (!check_set(*target, path, message, sizeof message)) {
        ui_error_box("ROM not usable", "%s\n\n%s\n\nExpected: %s (Tavu set, unmodified).", message_path(name), message,
                     target->rom_hint);
        return;
    }
    if (!other) {
        if (fe.running) {
            std::snprintf(fe.pending_rom_path, sizeof fe.pending_rom_path, "%s", path);
            if (!fe.menu_active)
                menu_open(screen_rom_browser);
            ui_confirm_open(CONFIRM_SWITCH_ROM, 0, "Switch to %s? The current game will end.", message_path(name));
            return;
        }
        if (!rom_load(path)) {
            ui_error_box("ROM not usable", "%s", fe.rom_message);
            return;
        }
        settings_write_all();
        rom_status_update();  // ROM Configuration below shows the new set as ready
        ui_toast("ROM ready: %s", message_path(name));
    } else {
        std::snprintf(fe.edition_rom_path[fe.rom_target_edition], PATH_CAPACITY, "%s", path);
        settings_write_all();
        rom_status_update();
        ui_toast("%s: %s ready", target->name, message_path(name));
    }
    rom_browser_free();
    menu_pop();
}
