#include "frontend/files/save_slots.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontend/audio/audio_output.h"
#include "frontend/host/data_folder.h"
#include "frontend/base/frontend_state.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/files/input_movie.h"
#include "frontend/ui/menu_system.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/settings/settings_model.h"
#include "frontend/host/video_output.h"
#include "platform/file_saving.h"
#include "platform/interrupted_saves.h"
#include "platform/temporary_files.h"
#include "platform/log.h"

namespace {

// The folder name "<id>-<fingerprint>" is at most 31 characters: the id is
// cut, never the fingerprint, so two ROM revisions never share a folder.
constexpr int FOLDER_NAME_MAX = 31;
constexpr int FINGERPRINT_DIGITS = 8;
constexpr int LOAD_ERROR_CAPACITY = 200;

void destroy_thumbnail(slot_info& slot)
{
    if (slot.thumbnail)
        SDL_DestroyTexture(slot.thumbnail);
    slot.thumbnail = nullptr;
}

// Whether the file at the slot's name is to be kept as its backup: a save
// state of whichever build or version, whether this one would load it or
// not. Junk, or a torn state of a version this build knows, never replaces
// the backup.
bool keep_as_backup(const char* path)
{
    char reason[LOAD_ERROR_CAPACITY] = "";
    const state_file_kind kind = festate_file_kind(path, reason, sizeof reason);
    if (kind == state_file_kind::other || kind == state_file_kind::torn)
        log_printf("state backup skipped: %s: %s", message_path(path), reason);
    return kind == state_file_kind::state;
}

void tell_put_back(int put_back)
{
    if (put_back > 0)
        log_printf("finishing saves cut short: put back %d state file%s from temporary names", put_back,
                   put_back == 1 ? "" : "s");
}

// Finishes what killed saves of the slot's file left, before the file is
// deleted: a second name found later is then one of its latest save. (A
// save finishes them itself.)
void finish_saves_of(const char* path) { tell_put_back(finish_interrupted_saves_of(path, festate_file_whole)); }

}  // namespace

bool slot_path(int32_t slot, char* out)
{
    const game_adapter* a = fe.adapter;
    const uint32_t fingerprint = a->rom_fingerprint ? a->rom_fingerprint() : 0;
    char name[FOLDER_NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%.*s-%08X", FOLDER_NAME_MAX - 1 - FINGERPRINT_DIGITS, a->id ? a->id : "",
                  unsigned(fingerprint));
    char folder[PATH_CAPACITY];
    if (!fe.states_dir[0] || !path_join(folder, sizeof folder, fe.states_dir, name)) {
        out[0] = 0;
        return false;
    }
    make_dirs(folder);
    char file[16];
    if (slot == 0)
        std::snprintf(file, sizeof file, "autosave.fest");
    else
        std::snprintf(file, sizeof file, "slot%02d.fest", int(slot));
    if (path_join(out, PATH_CAPACITY, folder, file))
        return true;
    out[0] = 0;
    return false;
}

bool slot_save(int32_t slot, save_failure* failure)
{
    save_failure why{};
    size_t length = 0;
    uint8_t* container = festate_write(&length);
    if (!container) {
        std::snprintf(why.reason, sizeof why.reason, "could not serialize the game state");
        ui_toast("Save failed: %s", why.reason);
        if (failure)
            *failure = why;
        return false;
    }
    char path[PATH_CAPACITY];
    const bool formed = slot_path(slot, path);
    // The old file becomes the backup only once the new one is whole: a
    // save that does not fit leaves the slot and its backup as they were.
    backup_save save;
    save.keep_old = keep_as_backup;
    save.is_whole = festate_file_whole;
    errno = ENAMETOOLONG;
    const bool written = formed && write_file_keeping_backup(path, container, length, &save);
    const int cause = errno ? errno : EIO;
    tell_put_back(save.put_back);
    const int backup_error = save.backup_error;
    std::free(container);
    if (written && backup_error)
        log_printf("state backup failed: %s%s: %s", message_path(path), BACKUP_SUFFIX, std::strerror(backup_error));
    fe.slot_index_stale = 1;
    if (written) {
        if (slot > 0)
            ui_toast("Saved to slot %d", int(slot));
        else
            log_printf("autosaved to %s", path);
        return true;
    }
    if (!formed && !fe.states_dir[0]) {
        std::snprintf(why.reason, sizeof why.reason, "%s", NO_DATA_FOLDER);
        ui_toast("Save failed: %s", why.reason);
    } else {
        std::snprintf(why.path, sizeof why.path, "%s", path);
        std::snprintf(why.reason, sizeof why.reason, "%s",
                      cause == EBUSY ? "another instance is saving it" : std::strerror(cause));
        ui_toast("Save failed: %s: %s", message_path(path), why.reason);
    }
    if (failure)
        *failure = why;
    return false;
}

int32_t slot_load(int32_t slot)
{
    const game_adapter* a = fe.adapter;
    char path[PATH_CAPACITY];
    size_t length = 0;
    char error[LOAD_ERROR_CAPACITY] = "";
    char* data = nullptr;
    // Only a file that is not there makes the slot empty: without a path
    // for it, errno is whatever earlier calls left.
    bool absent = false;
    if (slot_path(slot, path)) {
        data = festate_file_read(path, &length, error, sizeof error);
        absent = !data && errno == ENOENT;
    } else {
        std::snprintf(error, sizeof error, "%s", fe.states_dir[0] ? std::strerror(ENAMETOOLONG) : NO_DATA_FOLDER);
    }
    if (absent) {
        if (slot > 0)
            ui_toast("Slot %d is empty", int(slot));
        else
            ui_toast("No autosave yet");
        return 0;
    }
    size_t payload_length = 0;
    const uint8_t* payload = data ? festate_read(reinterpret_cast<const uint8_t*>(data), length, nullptr,
                                                 &payload_length, error, sizeof error)
                                  : nullptr;
    if (!payload || !a->load_state(payload, payload_length, error, sizeof error)) {
        std::free(data);
        char number[12];
        std::snprintf(number, sizeof number, "%d", int(slot));
        ui_error_box("Cannot load state", "%s %s could not be loaded:\n%s\n\nThe running game was not changed.",
                     slot > 0 ? "Slot" : "The autosave", slot > 0 ? number : "file", error);
        return 0;
    }
    std::free(data);
    // A movie would no longer replay across the loaded state.
    if (movie_active())
        movie_stop();
    fe.running = 1;
    if (fe.set) {
        fe.edition_last_played[fe.edition] = int64_t(std::time(nullptr));
        settings_write_all();
    }
    fe_input_clear();
    fe.input_latch = 1;
    audio_clear();
    if (a->rewind_snapshot)
        rewind_ring_reset();
    fe_fetch_frame();
    video_update_texture();
    fe.pace_acc_ms = 0;
    if (slot > 0)
        ui_toast("Loaded slot %d", int(slot));
    else
        ui_toast("Continued from autosave");
    return 1;
}

void slot_index_refresh()
{
    // Judged from each file's head: the index shows what the screens need,
    // and a load checks the whole file (its checksum) before the board sees it.
    for (int32_t i = 0; i < SLOT_COUNT; i++) {
        slot_info& slot = fe.slots[i];
        slot.exists = 0;
        slot.usable = 0;
        slot.message[0] = 0;
        char path[PATH_CAPACITY];
        const int judged = slot_path(i, path) ? festate_file_check(path, &slot, slot.message, sizeof slot.message) : -1;
        slot.exists = judged >= 0;
        slot.usable = judged > 0;
        // A file that is there but cannot be taken is shown unusable, with why.
        if (!slot.exists || slot.usable)
            slot.message[0] = 0;
        if (!slot.exists)
            destroy_thumbnail(slot);
    }
    fe.slot_index_stale = 0;
}

void slot_info_clear()
{
    for (slot_info& slot : fe.slots) {
        destroy_thumbnail(slot);
        slot = slot_info{};
    }
}

void slot_files_finish_interrupted_saves()
{
    if (!fe.states_dir[0])
        return;
    int put_back = 0;
    dir_entry* games = nullptr;
    const int count = list_dir(fe.states_dir, &games);
    for (int i = 0; i < count; i++) {
        char folder[PATH_CAPACITY];
        if (games[i].is_dir && path_join(folder, sizeof folder, fe.states_dir, games[i].name))
            put_back += finish_interrupted_saves(folder, festate_file_whole);
    }
    std::free(games);
    tell_put_back(put_back);
}

void slot_delete(int32_t slot)
{
    char path[PATH_CAPACITY];
    if (slot_path(slot, path)) {
        finish_saves_of(path);
        std::remove(path);
    }
    fe.slot_index_stale = 1;
}
