// The confirmation dialog (screen 14) over the screen below it, and the
// actions its questions carry out when answered Yes.
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "frontend/audio/audio_output.h"
#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/screens/game_screens.h"
#include "frontend/files/input_movie.h"
#include "frontend/host/window_mode.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/files/save_slots.h"
#include "frontend/settings/settings_model.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/host/video_output.h"
#include "frontend/host/window_size.h"
#include "platform/paths.h"
#include "frontend/files/movie_play.h"

namespace {

// These indexes serve as the dialog's cursor values and as positions in its label table, so all
// three must agree.
constexpr int32_t YES_BUTTON = 0, NO_BUTTON = 1;

// The menu stack as the main menu alone; its cursor stays.
void main_menu_alone()
{
    fe.menu.depth = 0;
    menu_push(screen_main_menu);
}

// Carries the values already in fe.settings over to the picture, renderer and window. The renderer
// and the window are checked separately, as either may not exist.
void apply_display_settings()
{
    fe.gamma_lut_dirty = 1;
    video_apply_filter();
    if (fe.renderer)
        SDL_RenderSetVSync(fe.renderer, fe.settings.vsync ? 1 : 0);
    if (fe.window)
        fe_apply_window_mode();
}

void reset_all_settings()
{
    settings_reset_all();
    // The restored scale is fitted before apply_display_settings sizes the window, and the
    // settings are written last, so the file gets the fitted scale.
    fe_fit_window_scale();
    // Rewind is off by default: a running game's history goes with it.
    if (fe.running)
        rewind_ring_reset();
    apply_display_settings();
    audio_open();
    // The reopened audio is paused again while the menu is up.
    if (fe.menu_active && fe.audio_device)
        audio_pause(true);
    settings_write_all();
}

void load_pending_rom()
{
    // On failure the settings are not written and the menu stack stays, with the message box over
    // it.
    if (!rom_load(fe.pending_rom_path)) {
        ui_error_box("ROM not usable", "%s", fe.rom_message);
        return;
    }
    settings_write_all();
    ui_toast("ROM ready: %s", message_path(path_basename(fe.pending_rom_path)));
    main_menu_alone();
}

// The request whose autosave failed travels as the value of the question
// to leave without it: its action in the low byte, an edition index (-1
// for none, or one outside the set) above it.
constexpr int32_t REQUEST_ACTION_BITS = 8, REQUEST_ACTION_MASK = (1 << REQUEST_ACTION_BITS) - 1;

// Packs action and edition into the one value a question can carry; the action must fit in 0 to
// 255. Edition 2 is stored as 3 << 8 = 768 plus the action, and request_value takes 768 >> 8 = 3
// less 1 back to 2. No edition is stored as 0 and comes back as -1.
int32_t leave_request(int32_t action, int32_t value)
{
    const bool edition = action == CONFIRM_SWITCH_EDITION && fe.set && value >= 0 && value < fe.set->count;
    return action | (edition ? value + 1 : 0) << REQUEST_ACTION_BITS;
}

int32_t request_action(int32_t request) { return request & REQUEST_ACTION_MASK; }
int32_t request_value(int32_t request) { return (request >> REQUEST_ACTION_BITS) - 1; }

// The game goes on under the menu, as it stood (over the pause screen when
// no menu was shown), and the question over it says why the autosave
// failed; an older question or a key capture gives way to it.
void ask_leave_unsaved(int32_t action, int32_t value, const save_failure& why)
{
    if (!fe.menu_active || fe.menu.depth == 0)
        menu_open(screen_pause);
    else if (menu_top() == screen_confirm || menu_top() == screen_capture)
        menu_pop();
    // With an empty path the colon is left out too, and only the reason is shown.
    ui_confirm_open(CONFIRM_LEAVE_UNSAVED, leave_request(action, value),
                    "The autosave could not be written: %s%s%s. Leave without saving? No goes back to the game.",
                    message_path(why.path), why.path[0] ? ": " : "", why.reason);
}

}  // namespace

// Ends the game first and only then carries out the way out. When the autosave fails, nothing else
// happens but the question to leave without it; its Yes comes back here through confirm_run with
// autosave 0.
void confirm_leave_game(int32_t action, int32_t value, int32_t autosave)
{
    // Tested before fe_end_game, so that an action which is no way out, for instance one unpacked
    // from a stored request, cannot end the running game.
    if (action != CONFIRM_EXIT && action != CONFIRM_MAIN_MENU && action != CONFIRM_SWITCH_ROM
        && action != CONFIRM_SWITCH_EDITION)
        return;
    save_failure why{};
    if (!fe_end_game(autosave, &why)) {
        ask_leave_unsaved(action, value, why);
        return;
    }
    switch (action) {
    case CONFIRM_EXIT: fe.quit = 1; break;
    case CONFIRM_MAIN_MENU: main_menu_alone(); break;
    case CONFIRM_SWITCH_ROM: load_pending_rom(); break;
    case CONFIRM_SWITCH_EDITION:
        // The index can be -1 after a trip through leave_request; then no edition is switched, but
        // the main menu still opens.
        if (fe.set && value >= 0 && value < fe.set->count)
            fe_switch_edition(value);
        // main_menu_alone keeps the cursor, so it is cleared here to start the list at the top.
        fe.menu.cursor[screen_main_menu] = 0;
        fe.menu.scroll[screen_main_menu] = 0;
        main_menu_alone();
        break;
    default: break;
    }
}

// Runs after the dialog has left the stack, so menu_top and menu_pop here concern the screen that
// asked.
void confirm_run(int32_t action, int32_t value)
{
    switch (action) {
    case CONFIRM_PLAY_MOVIE:
        if (value != CONFIRM_PLAY_MOVIE_VALUE)
            break;
        movie_play_latest();
        // movie_play_latest returns nothing that is looked at here; whether a movie is playing
        // decides if the game resumes or the menu stays.
        if (movie_playing())
            fe_resume();
        break;
    // Leaving the program and leaving for the menu, a ROM or an edition follow separate autosave
    // settings.
    case CONFIRM_EXIT: confirm_leave_game(action, value, fe.settings.autosave_exit); break;
    case CONFIRM_MAIN_MENU:
    case CONFIRM_SWITCH_ROM:
    case CONFIRM_SWITCH_EDITION: confirm_leave_game(action, value, fe.settings.autosave_menu); break;
    case CONFIRM_LEAVE_UNSAVED: confirm_leave_game(request_action(value), request_value(value), 0); break;
    case CONFIRM_RESTART:
    case CONFIRM_NEW_GAME:
        if (fe.rom_loaded)
            fe_start_game();
        fe_resume();
        break;
    case CONFIRM_LOAD_SLOT:
        // A failed load leaves the menu open and the current slot unchanged.
        if (!slot_load(value))
            break;
        // Slot 0 is the autosave, so loading it does not make it the current slot.
        if (value != 0)
            fe.current_slot = value;
        fe_resume();
        break;
    case CONFIRM_OVERWRITE_SLOT:
        slot_save(value);
        fe.current_slot = value;
        slot_index_refresh();
        // This takes away the screen that asked. If the pause screen lies beneath, the game goes
        // on at once; otherwise the menu stays.
        menu_pop();
        if (fe.menu.depth > 0 && menu_top() == screen_pause)
            fe_resume();
        break;
    case CONFIRM_RESET_SETTINGS:
        reset_all_settings();
        ui_toast("All settings restored");
        break;
    case CONFIRM_DEFAULT_CONTROLS:
        settings_reset_controls();
        settings_write_all();
        ui_toast("Default controls restored");
        break;
    case CONFIRM_DELETE_SLOT: slot_delete(value); break;
    default: break;
    }
}

// Drawing and pointer test both take their rectangles from here, so they cannot drift apart. If
// ui_units returned its argument unchanged, a 1280 x 720 output would give M = 640 and y0 = 235,
// with Yes at 420, No at 660 and both tops at 393.
SDL_Rect confirm_button(int32_t index)
{
    const int32_t M = fe.output_width / 2;
    const int32_t y0 = (fe.output_height - ui_units(250)) / 2;
    const int32_t top = y0 + ui_units(250) - ui_units(56) - ui_units(36);
    const int32_t left = index == YES_BUTTON ? M - ui_units(20) - ui_units(200) : M + ui_units(20);
    return SDL_Rect{left, top, ui_units(200), ui_units(56)};
}

// Draws with the selection as it stands and handles input afterwards, so a changed selection shows
// on the next pass.
void menu_screen_confirm()
{
    SDL_Renderer* r = fe.renderer;
    const int32_t W = fe.output_width, H = fe.output_height, M = W / 2;
    int32_t& selected = fe.menu.cursor[screen_confirm];
    ui_fill_rect(r, 0, 0, W, H, 0xA0000000);
    // Narrower than written only where the window is: its text stays inside.
    const int32_t w = std::min(ui_units(760), W - 2 * ui_units(16));
    const int32_t x0 = (W - w) / 2, y0 = (H - ui_units(250)) / 2;
    ui_fill_rounded_rect(r, x0, y0, w, ui_units(250), ui_units(16), 0xFC261B18);
    ui_fill_rect(r, x0, y0, w, ui_units(4), ui_accent_colour());
    // Three lines stand above the buttons: a path in the question gives way to stay within them.
    struct room {
        int32_t width, size;
    } const text_room{w - ui_units(64), ui_units(22)};
    // The fitting shortens this copy; fe.confirm_text stays whole, so each pass fits it afresh to
    // the current window size.
    char question[sizeof fe.confirm_text];
    std::snprintf(question, sizeof question, "%s", fe.confirm_text);
    ui_fit_notice_by(
        question, sizeof question, fe.confirm_path_at, fe.confirm_path_length,
        [](const char* t, const void* c) {
            const room& r = *static_cast<const room*>(c);
            return ui_wrapped_lines(t, r.width, r.size) <= 3;
        },
        &text_room);
    ui_word_wrap(question, M, y0 + ui_units(40), text_room.width, text_room.size, ui_units(32), 0xFFF0EAE8,
                 ui_align_centre);
    static const char* const labels[2] = {"Yes", "No"};
    for (int32_t i = 0; i < 2; i++) {
        const SDL_Rect b = confirm_button(i);
        const bool on = i == selected;
        ui_fill_rounded_rect(r, b.x, b.y, b.w, b.h, ui_units(10), on ? ui_accent_colour() : 0xFF3E302C);
        ui_draw_text(r, labels[i], b.x + ui_units(100), b.y + (ui_units(56) - ui_line_height(ui_units(24))) / 2,
                     ui_units(24), on ? 0xFF100C0A : 0xFFE8E0DC, ui_align_centre);
    }

    const menu_input_state& in = fe.menu_input;
    if (in.up || in.left)
        selected = YES_BUTTON;
    // Tested after up and left, so opposite directions in one pass end on No.
    if (in.down || in.right)
        selected = NO_BUTTON;
    int32_t chosen = -1;
    for (int32_t i = 0; i < 2; i++) {
        const SDL_Rect b = confirm_button(i);
        // The right and bottom edges are outside: a button at 420 that is 200 wide takes 420 to
        // 619.
        const bool inside =
            b.x <= in.pointer_x && in.pointer_x < b.x + b.w && b.y <= in.pointer_y && in.pointer_y < b.y + b.h;
        // A resting pointer must not pull the selection back from the keys, so only movement
        // selects; a click counts without it.
        if (inside && in.pointer_moved)
            selected = i;
        if (inside && in.click)
            chosen = i;
    }
    if (in.accept)
        chosen = selected;
    // Back wins over an accept or click in the same pass, and no action is run.
    if (in.back) {
        menu_pop();
        return;
    }
    if (chosen < 0)
        return;
    // The dialog is popped before the action runs, because actions inspect the stack or open a new
    // question on it. The action and value are passed as copies, so that new question may
    // overwrite the fields.
    menu_pop();
    if (chosen == YES_BUTTON)
        confirm_run(fe.confirm_action, fe.confirm_value);
}
