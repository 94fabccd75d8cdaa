// The main menu (screen 0): the game's commands and the settings pages, and
// on the right the running game's picture, the "Ready" card of a loaded ROM,
// or why no ROM is ready.
#include <cstdio>
#include <ctime>

#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/screens/game_screens.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/game/rom_status.h"
#include "frontend/files/save_slots.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/host/video_output.h"
#include "platform/paths.h"

namespace {

const char* adapter_name() { return fe.adapter->name ? fe.adapter->name : ""; }

bool save_states_on() { return fe.feature_enabled[feature_save_states] != 0; }

void draw(const char* text, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t align)
{
    ui_draw_text(fe.renderer, text, x, y, size, colour, align);
}

// Carries out one row. Commands that would discard the running game open a question instead, and
// their work is done after Yes; the others act at once or push a page.
void act(int32_t command)
{
    switch (command) {
    case main_resume: fe_resume(); break;
    case main_start:
        if (fe.running) {
            ui_confirm_open(CONFIRM_NEW_GAME, 0,
                            "Start a new game? Unsaved progress in the current game will be lost.");
        } else {
            fe_start_game();
            fe_resume();
        }
        break;
    case main_select_version:
        // The status is updated before the page is pushed, so that the page opens on current
        // results; ROM Configuration does the same.
        rom_status_update();
        menu_push(screen_edition_choice);
        break;
    case main_continue:
        if (fe.running)
            ui_confirm_open(CONFIRM_LOAD_SLOT, 0, "Continue from the autosave? Unsaved progress will be lost.");
        else if (slot_load(0))
            fe_resume();
        break;
    case main_load_state:
        menu_push(screen_load_state);
        // Marks the slot index as out of date, so that it is read again before the slots are
        // relied on.
        fe.slot_index_stale = 1;
        break;
    case main_save_state:
        menu_push(screen_save_state);
        fe.slot_index_stale = 1;
        break;
    case main_rom_selection:
        // Tells the browser which edition the chosen ROM is for, so it must be set along with the
        // push.
        fe.rom_target_edition = fe.edition;
        menu_push(screen_rom_browser);
        break;
    case main_rom_config:
        rom_status_update();
        menu_push(screen_rom_config);
        break;
    case main_display: menu_push(screen_display); break;
    case main_audio: menu_push(screen_audio); break;
    case main_controls: menu_push(screen_controls); break;
    case main_gameplay: menu_push(screen_gameplay); break;
    case main_gadgets: menu_push(screen_gadgets); break;
    case main_extras: menu_push(screen_extras); break;
    case main_about: menu_push(screen_about); break;
    case main_exit:
        // The text is picked at run time and therefore passed through "%s" instead of as the
        // format. It promises an autosave just when the setting asks for one. With no game running
        // there is nothing to confirm, and fe.quit is set directly.
        if (fe.running)
            ui_confirm_open(CONFIRM_EXIT, 0, "%s",
                            fe.settings.autosave_exit ? "Exit the game? Progress will be autosaved."
                                                      : "Exit the game? Unsaved progress will be lost.");
        else
            fe.quit = 1;
        break;
    default: break;
    }
}

void draw_ready_card(const SDL_Rect& box)
{
    ui_fill_rect(fe.renderer, box.x, box.y, box.w, box.h, 0xFF120C0A);
    const int32_t cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    draw("Ready", cx, cy - ui_units(20), ui_units(30), 0xFFD6CCC8, ui_align_centre);
    draw(path_basename(fe.rom_path), cx, cy + ui_units(20), ui_units(18), 0xFF968882, ui_align_centre);
    // Play times are looked up by edition, so the line appears only when the adapter belongs to a
    // set.
    if (fe.set) {
        char line[96];
        last_played_text(fe.edition_last_played[fe.edition], line, sizeof line);
        draw(line, cx, cy + ui_units(50), ui_units(18), 0xFF968882, ui_align_centre);
    }
}

void draw_right_half()
{
    const int32_t W = fe.output_width, H = fe.output_height;
    SDL_Rect box;
    // The panel area is the preview box grown by a 6-unit frame on each side, hence 6 off the
    // position and 12 on the size. The box is filled in by the middle test, so the order of these
    // conditions matters.
    if ((fe.rom_loaded || fe.running) && main_menu_preview_box(&box)
        && menu_side_panel(box.x - ui_units(6), box.y - ui_units(6), box.w + ui_units(12), box.h + ui_units(12))) {
        ui_fill_rounded_rect(fe.renderer, box.x - ui_units(6), box.y - ui_units(6), box.w + ui_units(12),
                             box.h + ui_units(12), ui_units(10), 0xFF2E221E);
        if (fe.running) {
            // Full white modulation leaves the colours unchanged, so the preview does not take
            // over a tint left on the shared texture by other drawing.
            if (fe.picture_texture)
                SDL_SetTextureColorMod(fe.picture_texture, 255, 255, 255);
            ui_draw_fitted_texture(fe.picture_texture, box.x, box.y, box.w, box.h);
        } else {
            draw_ready_card(box);
        }
    }
    // The message block fills the right half from 150 units below the top to 110 above the bottom.
    // Its width is W - W / 2 rather than W / 2, so an odd output width loses no pixel.
    if (!fe.rom_loaded && fe.rom_message[0]
        && menu_side_panel(W / 2, ui_units(150), W - W / 2 - ui_units(40), H - ui_units(150) - ui_units(110))) {
        draw(adapter_text_given(fe.adapter->not_playable) ? "In development" : "ROM not ready", W / 2, ui_units(150),
             ui_units(26), 0xFF78A0FF, ui_align_left);
        ui_word_wrap(fe.rom_message, W / 2, ui_units(190), W - W / 2 - ui_units(40), ui_units(18), ui_units(26),
                     0xFFD2C8C8, ui_align_left);
    }
}

}  // namespace

double preview_aspect()
{
    // An aspect of zero or less means the adapter gives none, and 4:3 is used.
    const double a = fe.adapter->aspect > 0 ? fe.adapter->aspect : 4.0 / 3.0;
    // The low bit of the rotation marks a picture turned on its side: 4:3 then becomes 0.75.
    return fe.settings.rotation & 1 ? 1.0 / a : a;
}

void last_played_text(int64_t seconds, char* out, size_t size)
{
    if (seconds == 0) {
        std::snprintf(out, size, "Never played");
        return;
    }
    const time_t t = time_t(seconds);
    std::tm local;
    char when[64];
    // The tests run in order: the time must survive conversion to time_t, then localtime_r must
    // fill the fields, and only then does strftime read them. It returns 0 when the text does not
    // fit, so any failure ends in "unknown" and when is never printed unset.
    if (int64_t(t) != seconds || !localtime_r(&t, &local)
        || !std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local))
        std::snprintf(out, size, "Last played: unknown");
    else
        std::snprintf(out, size, "Last played %s", when);
}

// Rows that make no sense in the current state are left out, such as Resume without a game; rows
// that lack something the player can supply stay, disabled. The longest list, a running game of a
// set with save states on, has 15 rows and fits in MENU_ROWS_MAX.
void main_menu_rows(menu_rows* rows)
{
    rows->count = 0;
    const bool running = fe.running != 0, loaded = fe.rom_loaded != 0, hosted = fe.set != nullptr;
    const char* name = adapter_name();
    if (running)
        menu_rows_add(rows, main_resume, "Resume", nullptr, "Return to the game in progress.");
    menu_rows_add(rows, main_start, running ? "Start New Game" : "Start Game", hosted ? name : nullptr,
                  loaded ? "Start the game from power-on." : "Select a ROM set first.", loaded);
    // A set's own title replaces "Select Version" and changes the description from versions to
    // games.
    if (hosted) {
        const bool titled = adapter_text_given(fe.set->select_title);
        menu_rows_add(rows, main_select_version, titled ? fe.set->select_title : "Select Version", name,
                      titled ? "Choose the game Start Game and Continue use."
                             : "Choose which version Start Game and Continue use.");
    }
    if (save_states_on()) {
        // Relies on the slot index being current, which is why menu_screen_main refreshes a stale
        // one before building the rows.
        const bool autosave = fe.slots[0].usable != 0;
        menu_rows_add(rows, main_continue, "Continue",
                      !autosave ? "none"
                      : hosted  ? name
                                : "Autosave",
                      "Resume from the automatic save made when you last left a game.", autosave && loaded);
        menu_rows_add(rows, main_load_state, "Load State", nullptr, "Pick one of the save-state slots.", loaded);
        if (running)
            menu_rows_add(rows, main_save_state, "Save State", nullptr, "Save the current game to a slot.");
    }
    // A single game picks its one ROM here; a set has files for each edition, so it gets the
    // configuration page instead.
    if (!hosted)
        menu_rows_add(rows, main_rom_selection, "ROM Selection", loaded ? path_basename(fe.rom_path) : "not set",
                      loaded ? fe.rom_path : "Choose the ROM archive to play.");
    else
        menu_rows_add(rows, main_rom_config, "ROM Configuration", nullptr,
                      adapter_text_given(fe.set->edition_noun) ? "Choose the game files of each game."
                                                               : "Choose the ROM set of each version.");
    menu_rows_add(rows, main_display, "Display Settings", nullptr,
                  "Scaling, filtering, CRT effects, colour and borders.");
    menu_rows_add(rows, main_audio, "Audio Settings", nullptr, "Volume, output device and latency.");
    menu_rows_add(rows, main_controls, "Controller Settings", nullptr,
                  "Keyboard and controller mappings for both players.");
    menu_rows_add(rows, main_gameplay, "Gameplay Settings", nullptr,
                  "Cabinet DIP switches: difficulty, coinage and cabinet options.");
    menu_rows_add(rows, main_gadgets, "Gadgets", nullptr,
                  "On-screen panels: FPS, frame time, input display and game information.");
    menu_rows_add(rows, main_extras, "Extras", nullptr, "Rewind, input movies, screenshots and folders.");
    menu_rows_add(rows, main_about, "About", nullptr, "Version, credits and licences.");
    menu_rows_add(rows, main_exit, "Exit", nullptr, "Quit to the desktop.");
}

bool main_menu_preview_box(SDL_Rect* box)
{
    const int32_t W = fe.output_width, H = fe.output_height;
    const int32_t x = W / 2, aw = W - W / 2 - ui_units(48);
    const int32_t y = ui_units(140), ah = H - ui_units(140) - ui_units(110);
    // Below 200 by 150 units a preview would be too small to be useful, and box is left untouched.
    if (aw < ui_units(200) || ah < ui_units(150))
        return false;
    const double a = preview_aspect();
    const int32_t ph = int32_t(aw / a);
    // Fits the picture to the full width if the height allows, else to the full height, and
    // centres it along the other side. At one pixel per unit in 1280 x 720 the room is 592 x 470:
    // a 4:3 picture is 592 x 444, placed at (640, 153). Turned to 0.75 it would need a height of
    // 789, so it becomes 352 x 470 at (760, 140).
    if (ah >= ph) {
        *box = SDL_Rect{x, y + (ah - ph) / 2, aw, ph};
    } else {
        const int32_t pw = int32_t(ah * a);
        *box = SDL_Rect{x + (aw - pw) / 2, y, pw, ah};
    }
    return true;
}

void menu_screen_main()
{
    char subtitle[200];
    std::snprintf(subtitle, sizeof subtitle, "%s", fe.adapter->subtitle ? fe.adapter->subtitle : "");
    menu_page_header("Main Menu", subtitle);
    // Must come before the rows are built, since the Continue row reads slot 0 from the index.
    if (fe.slot_index_stale)
        slot_index_refresh();
    menu_rows rows;
    main_menu_rows(&rows);
    const int32_t activated = menu_rows_draw(rows);
    // The command runs after the whole list is laid out, so the rows drawn in this frame all show
    // the same state.
    if (activated >= 0)
        act(rows.row[activated].command);
    menu_footer();
    draw_right_half();
    // The command above may already have closed the menu or pushed another page in this frame, so
    // back resumes only if the main menu is still on top. Without a game there is nothing to go
    // back to.
    if (fe.menu_input.back && fe.running && fe.menu_active && menu_top() == screen_main_menu)
        fe_resume();
}
