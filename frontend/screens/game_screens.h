// The game's own screens: the main menu (0), pause (1), About (10), the
// confirmation dialog (14) with the actions its questions carry out, and the
// save and load screens (11 and 12). Each screen builds its items as rows
// first (which items the state shows, with their words), then draws them.
// Main thread only.
#pragma once

#include <SDL_rect.h>

#include <cstddef>
#include <cstdint>

inline constexpr int MENU_ROWS_MAX = 20;

struct menu_row {
    int32_t command;  // the screen's own code for what activation does
    int32_t enabled;
    int32_t has_value;
    char label[64];
    char value[128];
    char description[256];  // "" for none
};

struct menu_rows {
    menu_row row[MENU_ROWS_MAX];
    int32_t count;
};

// Appends a row; value and description may be null for none.
menu_row& menu_rows_add(menu_rows* rows, int32_t command, const char* label, const char* value, const char* description,
                        int32_t enabled = 1);
// Lays the rows out as list items; the activated row's index, else -1.
int32_t menu_rows_draw(const menu_rows& rows);

// The picture's width over height as the previews show it: the display
// aspect, inverted under an odd rotation.
double preview_aspect();

// The main menu's rows for the current state; commands are main_command.
// clang-format off
enum main_command : int32_t {
    main_resume, main_start, main_select_version, main_continue, main_load_state, main_save_state,
    main_rom_selection, main_rom_config, main_display, main_audio, main_controls, main_gameplay,
    main_gadgets, main_extras, main_about, main_exit
};
// clang-format on
void main_menu_rows(menu_rows* rows);
// The preview's box on the right half; false when the output has no room.
bool main_menu_preview_box(SDL_Rect* box);
// "Last played ..." for a time in seconds since 1970 (0: never), local time.
void last_played_text(int64_t seconds, char* out, size_t size);

// The pause screen's rows; commands are pause_command.
// clang-format off
enum pause_command : int32_t {
    pause_resume, pause_restart, pause_save_state, pause_load_state, pause_display, pause_audio,
    pause_controls, pause_gadgets, pause_extras, pause_switch, pause_main_menu, pause_exit
};
// clang-format on
void pause_rows(menu_rows* rows);

// One about text at (x, y), a line per newline (a final newline adds none),
// then a 10-unit gap; a missing text adds nothing. The y below it.
int32_t about_text_draw(const char* text, int32_t x, int32_t y);
// The About page's lines under the texts: the data folder, the SDL version
// and renderer, the profile, the feature summary.
inline constexpr int ABOUT_LINE_COUNT = 4;
inline constexpr size_t ABOUT_LINE_CAPACITY = 2112;
void about_line(int32_t index, char* out, size_t size);

// A confirmation's action run after Yes (codes above 12 do nothing).
void confirm_run(int32_t action, int32_t value);
// Leaves the running game for a request the player made in the window: one
// of the actions that end it (exit, main menu, another ROM, another edition)
// with its value, autosaving first when autosave asks for it, then carries
// the request out. When that autosave fails, nothing of the game ends: it
// goes on under the menu, and a question over it names the reason and
// offers to leave without saving (Yes) or to go back (No), so that the
// player can make room and choose again.
void confirm_leave_game(int32_t action, int32_t value, int32_t autosave);
// The dialog's buttons: index 0 Yes, 1 No.
SDL_Rect confirm_button(int32_t index);

// A saved time as "%Y-%m-%d %H:%M" in local time; "?" when local time
// cannot take it.
void slot_time_text(int64_t seconds, char* out, size_t size);
// The rows of the save screen (save 1: slots 1 to 10) or the load screen
// (save 0: slot 0, then 1 to 10); a row's command is its slot.
void slot_rows(int32_t save, menu_rows* rows);
// The preview's box beside the slot list.
SDL_Rect slot_preview_box();
