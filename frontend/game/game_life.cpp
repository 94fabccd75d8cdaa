/*
 * Moves a game through its life by changing the shared record fe and calling the adapter: rom_load
 * sets rom_loaded, fe_start_game resets the board and sets running, and fe_frame_step then
 * advances it a frame at a time. Ending, stopping on an error, loading a ROM and switching edition
 * all clear running. Whatever must survive, such as NVRAM, the autosave and the settings, is
 * written before the board or the edition it belongs to is given up. Starting, resuming and
 * switching also set the input latch, so that keys held at that moment do not reach the game.
 */
#include "frontend/game/game_life.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "frontend/ui/frame_parts.h"
#include "frontend/audio/audio_output.h"
#include "frontend/base/frontend_state.h"
#include "frontend/game/game_profile.h"
#include "frontend/host/host_seams.h"
#include "frontend/files/input_movie.h"
#include "frontend/ui/menu_system.h"
#include "frontend/files/nvram_files.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/files/save_slots.h"
#include "frontend/host/video_output.h"
#include "platform/log.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/settings/settings_model.h"

// Copies text into a path buffer; false (and out empty) when it does not fit,
// so that a cut path is never used.
static bool copy_path(char* out, const char* text)
{
    // A null text counts as empty. The longest text that fits is PATH_CAPACITY - 1 bytes, leaving
    // room for the terminator.
    const size_t n = text ? strlen(text) : 0;
    out[0] = 0;
    if (n >= PATH_CAPACITY)
        return false;
    if (n)
        memcpy(out, text, n + 1);
    return true;
}

static void set_rom_message(const char* text) { snprintf(fe.rom_message, sizeof fe.rom_message, "%s", text); }

int32_t rom_load(const char* path)
{
    char rom[PATH_CAPACITY];
    char message[ROM_MESSAGE_CAPACITY] = "";
    // Copied before anything changes, because path may be fe.rom_path itself, as in
    // fe_switch_edition, and the memcpy below must not overlap.
    const bool fits = copy_path(rom, path);
    const game_adapter* a = fe.adapter;
    fe.running = 0;
    // Written while the old game is still loaded, as unload comes next. From here on the old game
    // is gone, even if the new path turns out to be unusable.
    nvram_file_save();
    if (a->unload)
        a->unload();
    fe.rom_loaded = 0;
    if (!fits) {
        set_rom_message("The ROM path is too long.");
        log_printf("ROM path rejected: longer than %zu bytes", PATH_CAPACITY - 1);
        return 0;
    }
    if (!rom[0]) {
        set_rom_message("No ROM selected.");
        return 0;
    }
    fe_render_loading(a->name);
    if (!a->load_rom(rom, message, sizeof message)) {
        set_rom_message(message);
        log_printf("ROM %s rejected: %s", message_path(rom), message);
        return 0;
    }
    // Reached only after the board accepted the ROM, so a rejected one leaves the previous
    // rom_path in place.
    memcpy(fe.rom_path, rom, sizeof rom);
    fe.rom_message[0] = 0;
    fe.rom_loaded = 1;
    fe.edition_unconfirmed = 0;
    nvram_file_restore();
    fe.slot_index_stale = 1;
    log_printf("ROM loaded: %s (fingerprint %08X)", message_path(rom), a->rom_fingerprint ? a->rom_fingerprint() : 0u);
    return 1;
}

void fe_start_game()
{
    movie_stop();
    // The switches go in before the reset, so that the game starts up with the current settings.
    fe.adapter->set_dip_switches(fe.settings.dip_words);
    fe.adapter->reset();
    fe.running = 1;
    if (fe.set) {
        fe.edition_last_played[fe.edition] = static_cast<int64_t>(time(nullptr));
        settings_write_all();
    }
    fe.paused = 0;
    fe.frames_played = 0;
    fe_input_clear();
    fe.input_latch = 1;
    audio_clear();
    // Follows the reset, so that no entry from the earlier run can be restored into the new one.
    rewind_ring_reset();
    fe.pace_acc_ms = 0;
}

// The input word from the bindings, with pulses, the latch and the menu
// combination applied.
static uint32_t input_word_from_bindings()
{
    const uint8_t* keys = fe_seams.keyboard_state();
    const bool combo = input_menu_combo_held();
    const game_adapter* a = fe.adapter;
    // Read once before the loop: the frame that finds all inputs released and clears the latch
    // still takes no new press, and input counts again from the next frame.
    const bool blocked = fe.input_latch || combo;
    uint32_t word = 0;
    for (int32_t i = 0; i < a->input_count; i++) {
        const input_def& in = a->inputs[i];
        const bool pressed = input_binding_pressed(&fe.input_bindings[i], in.player, keys);
        // Inputs without a pulse follow the key for as long as it is held.
        if (!blocked && in.pulse <= 0) {
            if (pressed)
                word |= in.bit;
        } else if (!blocked && pressed && !fe.was_pressed[i]) {
            // A fresh press of a pulse input holds its bit for a fixed number of frames, however
            // long the key is down. With pulse 3 this frame sets the bit and leaves 2, and the
            // next two frames use those up.
            word |= in.bit;
            fe.pulse_left[i] = in.pulse - 1;
        } else if (fe.pulse_left[i] > 0) {
            // Also reached while input is blocked, so a pulse already begun runs to its full
            // length.
            word |= in.bit;
            fe.pulse_left[i]--;
        }
        fe.was_pressed[i] = blocked ? 0 : pressed;
    }
    if (fe.input_latch) {
        bool held = false;
        for (int32_t i = 0; i < a->input_count && !held; i++)
            held = input_binding_pressed(&fe.input_bindings[i], a->inputs[i].player, keys);
        if (!held)
            fe.input_latch = 0;
    }
    return word;
}

void fe_frame_step()
{
    const game_adapter* a = fe.adapter;
    uint32_t word = 0;
    // During playback the bindings are not read at all, so the latch and pulses stand still. A
    // movie with no word left gives a frame without input.
    if (movie_playing()) {
        if (!movie_next_word(&word))
            word = 0;
    } else {
        word = input_word_from_bindings();
    }
    movie_record_word(word);
    fe.input_word = word;
    a->set_inputs(word);

    char message[300] = "";
    int32_t frames = 0;
    const uint64_t t0 = fe_seams.counter();
    const int r = a->run_frame(fe.sample_buffer, &frames, message, sizeof message);
    const uint64_t t1 = fe_seams.counter();
    // Counted before the result is looked at, so the frame that stopped the game is included in
    // the number reported below.
    fe.frames_played++;
    fe.fps_frames++;
    // A moving average in milliseconds that gives the new frame a twentieth of the weight: an
    // average of 10 and a frame of 20 give 0.05 * 20 + 0.95 * 10 = 10.5.
    fe.frame_ms_avg = 0.05 * (double(t1 - t0) * 1000.0 / double(fe.perf_freq)) + 0.95 * fe.frame_ms_avg;
    if (r != 0) {
        fe.running = 0;
        // A run that counts frames has no one to read the box.
        if (fe.frames_limit != 0)
            fe_fail_run("--frames %d: the game stopped at frame %llu: %s", fe.frames_limit,
                        static_cast<unsigned long long>(fe.frames_played), message);
        ui_error_box("The game stopped",
                     "%s\n\nThe native translation does not interpret instructions, so it stops "
                     "instead of guessing. Your autosave and slots are unaffected. The log has "
                     "details:\n%s",
                     message, message_path(fe.log_path));
        return;
    }
    // The buffer holds max_samples pairs: never take more than that.
    int32_t count = frames < a->max_samples ? frames : a->max_samples;
    if (count > AUDIO_FRAME_MAX)
        count = AUDIO_FRAME_MAX;
    if (count > 0)
        audio_push_frame(fe.sample_buffer, count);
    // The count has already gone up, so the first entry after a start is taken at frame 4, once
    // that frame is complete.
    if (rewind_active() && fe.frames_played % 4 == 0)
        rewind_capture();
    if (fe.frames_played % 120 == 0)
        nvram_file_save();
}

void fe_resume()
{
    fe.menu_active = 0;
    fe.menu.depth = 0;
    fe_input_clear();
    fe.input_latch = 1;
    // Pacing starts afresh from the present counter value, with nothing carried over from before
    // the menu.
    fe.pace_acc_ms = 0;
    fe.last_tick = fe_seams.counter();
    audio_pause(false);
}

// The autosave that ending the game asks for; true when it was made or none
// was asked for.
static bool autosave_for_end(int32_t autosave, save_failure* failure)
{
    // Needs fe.running still set, so callers must ask for the autosave before they clear it.
    if (!fe.running || !autosave || !fe.feature_enabled[feature_save_states])
        return true;
    return slot_save(0, failure);
}

void fe_keep_session(int32_t autosave)
{
    nvram_file_save();
    autosave_for_end(autosave, nullptr);
    movie_stop();
}

bool fe_end_game(int32_t autosave, save_failure* failure)
{
    nvram_file_save();
    // Comes before the movie and the running flag are touched, so a failed autosave can return
    // with the game still going.
    if (!autosave_for_end(autosave, failure))
        return false;
    movie_stop();
    fe.running = 0;
    fe_input_clear();
    audio_clear();
    return true;
}

int32_t fe_quit_autosave() { return fe.frames_limit == 0 ? fe.settings.autosave_exit : 0; }

void fe_switch_edition(int32_t index)
{
    // Saved while fe.edition and the working adapter still describe the old edition.
    settings_write_all();
    nvram_file_save();
    movie_stop();
    if (fe.adapter->unload)
        fe.adapter->unload();
    // Taken now because fe.adapter points at working_adapter, which is overwritten below;
    // afterwards the old size and rate could not be compared.
    const int32_t old_w = fe.adapter->width, old_h = fe.adapter->height;
    const double old_rate = fe.adapter->sample_rate;
    fe.rom_loaded = 0;
    fe.running = 0;

    fe.edition = index;
    fe.edition_unconfirmed = 0;  // the player's choice
    fe.working_adapter = fe.set->adapters[index];
    fe.adapter = &fe.working_adapter;
    memset(&fe.profile, 0, sizeof fe.profile);
    profile_apply(nullptr);
    const game_adapter* a = fe.adapter;

    settings_read_edition();
    // The picture and the audio device are set up again only when the new edition differs in size
    // or sample rate.
    if (a->width != old_w || a->height != old_h)
        video_resize_picture();
    if (a->sample_rate != old_rate)
        audio_open();
    copy_path(fe.rom_path, fe.edition_rom_path[index]);
    rewind_ring_reset();
    fe_input_clear();
    fe.input_latch = 1;
    audio_clear();
    slot_info_clear();
    fe.rom_message[0] = 0;
    fe.slot_index_stale = 1;
    // An edition marked not playable shows its reason and never tries a ROM, even when a path is
    // set for it.
    if (a->not_playable && a->not_playable[0])
        set_rom_message(a->not_playable);
    else if (fe.rom_path[0])
        rom_load(fe.rom_path);
    else
        snprintf(fe.rom_message, sizeof fe.rom_message, "No ROM set for %s. Open ROM Configuration and pick %s.",
                 a->name, a->rom_hint);
    video_clear_picture();
    char title[200];
    snprintf(title, sizeof title, "%s - %s", fe.set->title, a->name);
    if (fe.window)
        SDL_SetWindowTitle(fe.window, title);
    // A second write, now that fe.edition names the new edition.
    settings_write_all();
    log_printf("version: %s (%s)", a->name, a->id);
    const char* noun = fe.set->edition_noun && fe.set->edition_noun[0] ? fe.set->edition_noun : "Version";
    ui_toast("%s: %s", noun, a->name);
}
