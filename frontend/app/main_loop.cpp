/*
 * Runs the program in passes until fe.quit is set: signals and events first, then emulation, the
 * rate counters, one drawn frame and a wait. Events and hotkeys change fe, and the later steps of
 * the same pass act on it, so opening a menu stops emulation in that very pass. Drawing goes on
 * while the game is paused or a menu is up. Emulated time is banked in fe.pace_acc_ms, which both
 * the frame steps and the final sleep read.
 */
#include "frontend/app/main_loop.h"

#include <cstdlib>

#include "frontend/audio/audio_output.h"
#include "frontend/app/frame_pacing.h"
#include "frontend/app/frame_render.h"
#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/game/game_profile.h"
#include "frontend/host/host_seams.h"
#include "frontend/host/quit_signals.h"
#include "frontend/screens/game_screens.h"
#include "frontend/ui/menu_input.h"
#include "frontend/ui/menu_system.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/files/save_slots.h"
#include "frontend/files/screenshot.h"
#include "frontend/host/video_output.h"
#include "platform/log.h"
#include "frontend/host/window_mode.h"
#include "frontend/screens/rom_browser.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/settings/settings_model.h"

static constexpr int SCANCODE_RETURN = SDL_SCANCODE_RETURN;  // 40
static constexpr int SCANCODE_ESCAPE = SDL_SCANCODE_ESCAPE;  // 41

// Hotkey rows in the order they are tried; the rewind row acts while held.
static constexpr int32_t hotkey_order[] = {
    hotkey_menu,       hotkey_quick_save, hotkey_quick_load, hotkey_slot_prev,  hotkey_slot_next,
    hotkey_screenshot, hotkey_fullscreen, hotkey_pause,      hotkey_toggle_fps, hotkey_reset,
};

static void run_hotkey(int32_t row)
{
    switch (row) {
    case hotkey_menu: menu_open(screen_pause); break;
    case hotkey_quick_save:
        if (fe.feature_enabled[feature_save_states])
            slot_save(fe.current_slot);
        break;
    case hotkey_quick_load:
        if (fe.feature_enabled[feature_save_states])
            slot_load(fe.current_slot);
        break;
    case hotkey_slot_prev:
        // Slots run from 1 to 10 and wrap: the one before 1 is 10, and the one after 10 is 1.
        fe.current_slot = fe.current_slot <= 1 ? 10 : fe.current_slot - 1;
        ui_toast("Slot %d", fe.current_slot);
        break;
    case hotkey_slot_next:
        fe.current_slot = fe.current_slot >= 10 ? 1 : fe.current_slot + 1;
        ui_toast("Slot %d", fe.current_slot);
        break;
    case hotkey_screenshot: screenshot_save(); break;
    case hotkey_fullscreen:
        fe_toggle_fullscreen();
        settings_write_all();
        break;
    case hotkey_pause:
        fe.paused = !fe.paused;
        // This is done on pausing and on resuming alike, so neither input nor sound carries over
        // the switch.
        fe_input_clear();
        audio_clear();
        break;
    case hotkey_toggle_fps: fe.settings.gadgets[0].enabled = !fe.settings.gadgets[0].enabled; break;
    case hotkey_reset:
        // The pause screen is made the sole entry of the menu stack first, which gives the
        // question a screen to be drawn over.
        fe.menu_active = 1;
        fe.menu.ids[0] = screen_pause;
        fe.menu.depth = 1;
        ui_confirm_open(CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
        break;
    }
}

static void key_hotkey(int32_t scancode)
{
    // The first matching row wins and no other runs. As the menu row heads the order, Escape opens
    // the menu even when it is also bound to another row. A negative code stands for no key and
    // matches nothing.
    for (int32_t row : hotkey_order) {
        const input_binding& b = fe.hotkey_bindings[row];
        const bool match = (b.key >= 0 && b.key == scancode) || (b.alt_key >= 0 && b.alt_key == scancode)
                           || (row == hotkey_menu && scancode == SCANCODE_ESCAPE);
        if (match) {
            run_hotkey(row);
            return;
        }
    }
}

static bool is_fullscreen_key(const SDL_Event& e)
{
    // Repeats are left out so that holding the key does not flip the mode back and forth.
    if (e.type != SDL_KEYDOWN || e.key.repeat)
        return false;
    const input_binding& b = fe.hotkey_bindings[hotkey_fullscreen];
    const int32_t scancode = e.key.keysym.scancode;
    return (b.key >= 0 && b.key == scancode) || (b.alt_key >= 0 && b.alt_key == scancode);
}

static void button_hotkey(int32_t button)
{
    for (int32_t row : hotkey_order) {
        const int32_t pad = fe.hotkey_bindings[row].pad;
        // Codes from INPUT_AXIS_CODE_BASE upwards are not buttons, so a row bound to one is not
        // triggered by a button event.
        if (pad >= 0 && pad < INPUT_AXIS_CODE_BASE && pad == button) {
            run_hotkey(row);
            return;
        }
    }
}

// The window closed, by its close button or its manager: the player is
// there to be told when the autosave fails, and the game then goes on.
static void window_closed()
{
    if (fe.running)
        confirm_leave_game(CONFIRM_EXIT, 0, fe_quit_autosave());
    else
        fe.quit = 1;
}

// A signal to end (SIGINT, SIGTERM, SIGHUP): no one can be asked, so the run
// ends all the same, and with status 1 when the autosave it asked for failed.
static void quit_signalled()
{
    if (fe.running && !fe_end_game(fe_quit_autosave())) {
        // The first call returned false with the game still there; this one ends it without asking
        // for an autosave.
        fe_end_game(0);
        log_printf("the autosave on exit failed: exit status 1");
        fe.exit_code = 1;
    }
    fe.quit = 1;
}

static void handle_event(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: window_closed(); return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        input_open_controllers();
        fe_input_clear();
        ui_toast(e.type == SDL_CONTROLLERDEVICEADDED ? "Controller connected" : "Controller disconnected");
        return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            fe_input_clear();
            if (fe.running && !fe.menu_active && fe.settings.pause_on_focus_loss)
                menu_open(screen_pause);
        }
        return;
    case SDL_DROPFILE:
        if (e.drop.file) {
            // The target edition is set before the file is opened, so a dropped file counts for
            // the edition in play.
            fe.rom_target_edition = fe.edition;
            menu_push(screen_rom_browser);
            rom_open_file(e.drop.file);
            // SDL hands the path's memory to whoever takes the event, so it is freed here, once
            // the browser has been given it.
            SDL_free(e.drop.file);
        }
        return;
    }
    // With Alt held, Return only toggles full screen.
    const bool alt_return =
        e.type == SDL_KEYDOWN && e.key.keysym.scancode == SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT);
    // The depth test comes before the index, as an empty stack would read ids[-1].
    const bool capturing = fe.menu_active && fe.menu.depth > 0 && fe.menu.ids[fe.menu.depth - 1] == screen_capture;
    if (!alt_return) {
        // One branch at most takes the event. The capture screen comes first so that it sees every
        // key, and while a menu is open the full-screen key is the one hotkey that still works.
        if (capturing)
            menu_capture_event(&e);
        else if (fe.menu_active && is_fullscreen_key(e))
            run_hotkey(hotkey_fullscreen);  // in the menus too, as Alt+Return; a key being bound is the capture's
        else if (fe.menu_active)
            menu_input_event(&e);
        else if (e.type == SDL_KEYDOWN && !e.key.repeat)
            key_hotkey(e.key.keysym.scancode);
        else if (e.type == SDL_CONTROLLERBUTTONDOWN)
            button_hotkey(e.cbutton.button);
    }
    if (alt_return)
        fe_toggle_fullscreen();
}

static int display_refresh_hz()
{
    int display = fe.window ? SDL_GetWindowDisplayIndex(fe.window) : 0;
    // A negative index is SDL's error result; the first display stands in for it.
    if (display < 0)
        display = 0;
    SDL_DisplayMode mode;
    // A rate of 0 fails the 59-61 Hz test, so an unreadable mode falls back to pacing by the
    // clock.
    if (fe_seams.current_mode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

// "--frames" is reached: no further frame is run, so the run ends on exactly
// that many even when a pass catches up several.
static bool frames_limit_reached()
{
    // A limit of 0 means none. The inner cast takes the 32 bits as unsigned, so a large limit is
    // not sign-extended when widened.
    return fe.frames_limit != 0 && fe.frames_played >= uint64_t(uint32_t(fe.frames_limit));
}

static void emulate(double elapsed_ms, double period_ms)
{
    const uint8_t* keys = fe_seams.keyboard_state();
    if (rewind_active() && input_binding_pressed(&fe.hotkey_bindings[hotkey_rewind], 0, keys)) {
        // The time of this pass is not banked, so letting go of the key brings no burst of
        // catch-up frames.
        rewind_step_back();
        return;
    }
    fe.rewinding = 0;
    // Under display sync each pass steps one frame and the vsync wait in the present sets the
    // speed; the accumulator is left alone.
    if (pace_display_sync(fe.settings.pacing, fe.settings.vsync, display_refresh_hz())) {
        fe_frame_step();
    } else {
        fe.pace_acc_ms = pace_accumulate(fe.pace_acc_ms, elapsed_ms, period_ms);
        // With a 16.67 ms period and 40 ms banked, two frames run and about 6.67 ms stay for the
        // next pass. The running flag is tested again before each step, since a step may end the
        // game.
        for (int n = 0; pace_frame_due(fe.pace_acc_ms, period_ms, n) && fe.running && !frames_limit_reached(); n++) {
            fe_frame_step();
            fe.pace_acc_ms -= period_ms;
        }
    }
    // The picture is fetched once per pass, after the last step, so frames caught up in between
    // are not uploaded.
    if (fe.running) {
        fe_fetch_frame();
        video_update_texture();
    }
}

static double ticks_ms(uint64_t ticks) { return double(ticks) * 1000.0 / double(fe.perf_freq); }

void fe_main_loop()
{
    // Profile line sums, kept across passes.
    int32_t profile_passes = 0;
    double loop_sum_ms = 0, present_sum_ms = 0;
    uint64_t last_render = 0;
    while (!fe.quit) {
        if (fe_seams.pass_hook)
            fe_seams.pass_hook();
        // Read anew each pass, because the working adapter changes when another edition is taken.
        const double period = pace_period_ms(fe.adapter->frame_rate);
        menu_input_begin_pass();
        if (quit_signal_taken())
            quit_signalled();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handle_event(e);
        if (fe.menu_active)
            menu_input_read_stick();
        // The combo acts on the change from released to held. Its state is recorded in menus too,
        // so keeping it held while the menu closes does not open it again.
        const bool held = input_menu_combo_held();
        if (held && fe.running && !fe.combo_held && !fe.menu_active)
            menu_open(screen_pause);
        fe.combo_held = held;

        const uint64_t now = fe_seams.counter();
        const double elapsed = ticks_ms(now - fe.last_tick);
        // The tick moves on even while paused or in a menu, so time spent there is not counted as
        // elapsed when play resumes.
        fe.last_tick = now;
        if (fe.running && !fe.paused && !fe.menu_active)
            emulate(elapsed, period);

        uint64_t t = fe_seams.counter();
        const double window_ms = ticks_ms(t - fe.fps_window_start);
        // Rates are divided by the window's real length, which may exceed a second: 30 frames in
        // 1200 ms give 25 fps.
        if (window_ms >= 1000.0) {
            fe.game_fps = fe.fps_frames * 1000.0 / window_ms;
            fe.display_fps = fe.fps_presents * 1000.0 / window_ms;
            fe.fps_frames = fe.fps_presents = 0;
            fe.fps_window_start = fe_seams.counter();
        }

        const uint64_t t0 = fe_seams.counter();
        fe_render();
        const uint64_t t1 = fe_seams.counter();
        // The sum covers the whole of fe_render, drawing as well as presenting.
        present_sum_ms += ticks_ms(t1 - t0);
        // The first pass has no earlier render to measure from.
        if (last_render)
            loop_sum_ms += ticks_ms(t0 - last_render);
        last_render = t0;
        // The sums start over every 120 passes whether or not the line is logged, so each line
        // describes its own stretch.
        if (++profile_passes == 120) {
            if (getenv("FE_PROFILE"))
                log_printf("profile: loop %.2f ms, present %.2f ms, game frame %.2f ms, fps %.1f", loop_sum_ms / 120,
                           present_sum_ms / 120, fe.frame_ms_avg, fe.game_fps);
            profile_passes = 0;
            loop_sum_ms = present_sum_ms = 0;
        }

        // Without emulation there is no frame to be on time for, and 8 ms holds the loop to about
        // 125 passes a second. In play with vsync on, no delay is added, since the present does
        // the waiting.
        if (fe.menu_active || !fe.running) {
            fe_seams.delay(8);
        } else if (!fe.settings.vsync) {
            if (const uint32_t d = pace_sleep_ms(fe.pace_acc_ms, period))
                fe_seams.delay(d);
        }
        // Tested after drawing, so the last permitted frame is still shown before the loop ends.
        if (frames_limit_reached())
            fe.quit = 1;
    }
}
