// The pause screen (screen 1) over a running game, and the About page
// (screen 10).
#include <SDL_version.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/screens/game_screens.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/game/rom_status.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/utf8_decode.h"

namespace {

// Checks fe.set first, so without a set its edition_noun is never read. pause_rows words the
// Restart and Switch rows by the result.
bool has_noun() { return fe.set && adapter_text_given(fe.set->edition_noun); }

// Receives the command that pause_rows stored in the activated row. Restart, Return to Main Menu
// and Exit only open a question here, and nothing has been reset or left when this returns.
void act(int32_t command)
{
    switch (command) {
    case pause_resume: fe_resume(); break;
    case pause_restart: ui_confirm_open(CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost."); break;
    case pause_save_state:
        menu_push(screen_save_state);
        // Makes menu_screen_slots refresh the slot index on its next draw, before it builds its
        // rows.
        fe.slot_index_stale = 1;
        break;
    case pause_load_state:
        menu_push(screen_load_state);
        fe.slot_index_stale = 1;
        break;
    case pause_display: menu_push(screen_display); break;
    case pause_audio: menu_push(screen_audio); break;
    case pause_controls: menu_push(screen_controls); break;
    case pause_gadgets: menu_push(screen_gadgets); break;
    case pause_extras: menu_push(screen_extras); break;
    case pause_switch:
        rom_status_update();
        menu_push(screen_edition_choice);
        break;
    case pause_main_menu:
        // This wording follows autosave_menu while Exit below follows autosave_exit. The two
        // settings are separate, so one question may promise an autosave when the other warns of a
        // loss.
        ui_confirm_open(CONFIRM_MAIN_MENU, 0, "%s",
                        fe.settings.autosave_menu ? "Return to the main menu? The game will be autosaved."
                                                  : "Return to the main menu? Unsaved progress will be lost.");
        break;
    case pause_exit:
        ui_confirm_open(CONFIRM_EXIT, 0, "%s",
                        fe.settings.autosave_exit ? "Exit to the desktop? The game will be autosaved."
                                                  : "Exit to the desktop? Unsaved progress will be lost.");
        break;
    default: break;
    }
}

// An About line fitted to room: "Name: path" keeps its name and the end of
// its path behind "..." (only the path's last 500 bytes are ever shown, as
// shortening keeps), any other line is shortened at its end.
void fit_about_line(char* line, bool named_path, int32_t room, int32_t size)
{
    // The first ": " ends the name, so a later one inside the path stays part of the path.
    const char* colon = named_path ? std::strstr(line, ": ") : nullptr;
    if (!colon) {
        ui_shorten_end(line, room, size);
        return;
    }
    const size_t name = size_t(colon - line) + 2;
    const char* path = line + name;
    const size_t length = std::strlen(path);
    // A path of 700 bytes loses its first 200 here. The cut can land inside a UTF-8 character, so
    // the loop steps on to the next lead byte, or to the terminator, which is no continuation
    // byte.
    if (length > 500) {
        path += length - 500;
        while (utf8_is_continuation(*path))
            path++;
    }
    // The copy is needed because path points into line, which the last snprintf overwrites, and
    // its source and target must not overlap. At most 500 bytes are left by now, so they fit with
    // the terminator.
    char shown[512];
    const size_t kept = std::min(std::strlen(path), sizeof shown - 1);
    std::memcpy(shown, path, kept);
    shown[kept] = 0;
    // Cuts line down to its name, such as "Data folder: ", so that ui_text_width measures the name
    // alone and the path gets the rest of the room.
    line[name] = 0;
    ui_shorten_path(shown, sizeof shown, room - ui_text_width(line, size), size);
    std::snprintf(line + name, ABOUT_LINE_CAPACITY - name, "%s", shown);
}

}  // namespace

// Returns the y for whatever follows: past the wrapped text and a gap of 10 units, or y unchanged
// for a null text. menu_screen_about chains its calls through this value, so an absent text leaves
// no gap.
int32_t about_text_draw(const char* text, int32_t x, int32_t y)
{
    if (!text)
        return y;
    // Lines wider than the room left of the right margin are wrapped.
    y = ui_word_wrap(text, x, y, fe.output_width - x - ui_units(40), ui_units(21), ui_units(30), 0xFFDCD2CE,
                     ui_align_left);
    return y + ui_units(10);
}

// menu_screen_about depends on this order: it treats index 1 as a line without a path and wraps
// index 3, so moving a case here means changing the tests there.
void about_line(int32_t index, char* out, size_t size)
{
    switch (index) {
    case 0: std::snprintf(out, size, "Data folder: %s", fe.data_dir); break;
    case 1: {
        SDL_version version;
        SDL_GetVersion(&version);
        SDL_RendererInfo info;
        // info is uninitialised until SDL_GetRendererInfo returns 0, so its name may be read only
        // behind that test. Every failure falls back to the plain "SDL_Renderer".
        const char* renderer =
            fe.renderer && SDL_GetRendererInfo(fe.renderer, &info) == 0 && info.name ? info.name : "SDL_Renderer";
        std::snprintf(out, size, "SDL %d.%d.%d   Renderer: %s", int(version.major), int(version.minor),
                      int(version.patch), renderer);
        break;
    }
    case 2:
        std::snprintf(out, size, "Profile: %s", fe.profile.loaded ? fe.profile.path : "none (adapter defaults)");
        break;
    default: std::snprintf(out, size, "%s", fe.feature_summary); break;
    }
}

// Rebuilds the list from the current state on each call. Optional rows shift the ones below them,
// so a row is identified by its command and not by its index.
void pause_rows(menu_rows* rows)
{
    rows->count = 0;
    menu_rows_add(rows, pause_resume, "Resume", nullptr, "Return to the game.");
    // Only a set without a noun speaks of versions; a lone game and a set with a noun both read
    // "Restart Game".
    menu_rows_add(rows, pause_restart, fe.set && !has_noun() ? "Restart Current Version" : "Restart Game", nullptr,
                  "Reset the board. Unsaved progress is lost.");
    if (fe.feature_enabled[feature_save_states]) {
        char slot[32];
        std::snprintf(slot, sizeof slot, "Slot %d", int(fe.current_slot));
        menu_rows_add(rows, pause_save_state, "Save State", slot, "Choose a slot to save to.");
        menu_rows_add(rows, pause_load_state, "Load State", slot, "Choose a slot to load.");
    }
    menu_rows_add(rows, pause_display, "Display Settings", nullptr, nullptr);
    menu_rows_add(rows, pause_audio, "Audio Settings", nullptr, nullptr);
    menu_rows_add(rows, pause_controls, "Controller Configuration", nullptr, nullptr);
    menu_rows_add(rows, pause_gadgets, "Gadgets", nullptr, nullptr);
    menu_rows_add(rows, pause_extras, "Extras", nullptr, "Rewind, input movie recording, screenshots.");
    if (fe.set)
        menu_rows_add(rows, pause_switch, has_noun() ? "Switch Game" : "Switch Version",
                      fe.adapter->name ? fe.adapter->name : "",
                      has_noun() ? "End this game and play another one." : "End this game and play another version.");
    menu_rows_add(rows, pause_main_menu, "Return to Main Menu", nullptr,
                  fe.settings.autosave_menu ? "Leaves the game; it is autosaved first."
                                            : "Leaves the game without saving.");
    menu_rows_add(rows, pause_exit, "Exit", nullptr, nullptr);
}

// Draws the page and handles its input in the same pass, so a row's command may already have
// changed the menu stack by the time Back is looked at.
void menu_screen_pause()
{
    menu_page_header("Paused", fe.movie_label[0] ? fe.movie_label : nullptr);
    menu_rows rows;
    pause_rows(&rows);
    const int32_t activated = menu_rows_draw(rows);
    if (activated >= 0)
        act(rows.row[activated].command);
    menu_footer();
    // act may have resumed the game or pushed another screen, hence the tests for an active menu
    // with this screen still on top. Without them Back could act on a screen that the player has
    // only just opened.
    if (fe.menu_input.back && fe.menu_active && menu_top() == screen_pause)
        fe_resume();
}

void menu_screen_about()
{
    menu_page_header("About", nullptr);
    menu_footer();
    const int32_t x = ui_units(40);
    int32_t y = ui_units(160);
    if (fe.set)
        y = about_text_draw(fe.set->about, x, y);
    y = about_text_draw(fe.adapter->about, x, y);

    // The lines end at the right margin: a path (the data folder, the
    // profile) is shortened at its start after its name, the feature line
    // wrapped below.
    const int32_t room = fe.output_width - x - ui_units(40);
    char line[ABOUT_LINE_CAPACITY];
    for (int32_t i = 0; i < ABOUT_LINE_COUNT; i++) {
        about_line(i, line, sizeof line);
        const int32_t top = y + ui_units(16 + 28 * i);
        if (i == 3) {
            // The y returned by the wrap is dropped, so this line has to stay the last one: a line
            // after it would be drawn over its second row.
            ui_word_wrap(line, x, top, room, std::max(ui_units(16), UI_TEXT_MIN_SIZE), ui_units(28), 0xFFA0928C,
                         ui_align_left);
            continue;
        }
        const int32_t size = ui_units(18);
        // The SDL line, index 1, also contains ": " in "Renderer: ", so the flag keeps
        // fit_about_line from taking what follows for a path.
        if (ui_text_width(line, size) > room)
            fit_about_line(line, i != 1, room, size);
        ui_draw_text(fe.renderer, line, x, top, size, 0xFFA0928C, ui_align_left);
    }

    const menu_input_state& in = fe.menu_input;
    // Accept closes the page just as Back does, since nothing on it can be activated.
    if ((in.accept || in.back) && menu_top() == screen_about)
        menu_pop();
}
