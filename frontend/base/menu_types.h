// The menus' data as the shared record holds it: screen ids, the stack of
// screens, the pass's navigation input, what is kept between passes and the
// layout of the screen being drawn. Data only; ui/ holds what works on it.
#pragma once

#include <SDL_rect.h>

#include <cstddef>
#include <cstdint>

inline constexpr int MENU_STACK_MAX = 16;

// Screen ids; they index the per-screen cursor and scroll.
enum menu_screen_id : int32_t {
    screen_main_menu,
    screen_pause,
    screen_display,
    screen_audio,
    screen_controls,
    screen_player_controllers,
    screen_hotkeys,
    screen_gameplay,
    screen_gadgets,
    screen_extras,
    screen_about,
    screen_save_state,
    screen_load_state,
    screen_rom_browser,
    screen_confirm,
    screen_message_box,
    screen_capture,
    screen_gadget_editor,
    screen_edition_choice,
    screen_rom_config,
    menu_screen_count
};

struct menu_stack {
    int32_t ids[MENU_STACK_MAX];
    int32_t depth;                      // 0 to 16; the top screen is ids[depth - 1]
    int32_t cursor[menu_screen_count];  // selected item, by screen id
    int32_t scroll[menu_screen_count];  // first visible item, by screen id
    float highlight_y;                  // where the highlight is drawn; < 0 jumps to the row
    uint64_t opened_at;                 // counter at the last push, pop or open
};

// What the main loop gathered during the current pass; cleared at its start.
struct menu_input_state {
    int32_t up, down, left, right, accept, back, page_up, page_down;
    int32_t secondary;             // 0 none, 1 Tab / controller Y, 2 Delete / controller X
    int32_t pointer_x, pointer_y;  // output pixels
    int32_t pointer_moved;
    int32_t click;
    int32_t wheel;  // vertical wheel amounts summed, positive away from the user
};

// Kept by the main loop from pass to pass for the stick and the pointer.
enum menu_stick_direction : int32_t { stick_none, stick_up, stick_down, stick_left, stick_right };
// A motion event's place in the window, and the window's place and size then.
struct pointer_sighting {
    int32_t seen;
    int32_t x, y;
    SDL_Rect window;
};
struct menu_input_memory {
    int32_t stick_direction;
    uint64_t stick_next_repeat;
    pointer_sighting last_motion;
    pointer_sighting pass_start;  // last_motion as the pass began
};

// Layout of the screen being drawn, set by menu_page_header (pixels).
struct menu_layout {
    int32_t drawing_screen;
    int32_t item_count;  // items laid out so far this frame, visible or not
    int32_t list_x, list_width, list_top, list_bottom, row_pitch;
    int32_t visible_rows;
    int32_t description_above;  // the footer's description stands on lines of its own above the key hint
    int32_t row_reach;          // the right edge a row may widen to when its value needs it
    int32_t rows_right;         // the right edge of the widest row drawn this frame
    char item_description[256];
};

// A toast kept for later: its text and the path it names (-1 none).
inline constexpr size_t TOAST_CAPACITY = 160;
struct toast_notice {
    char text[TOAST_CAPACITY];
    int32_t path_at, path_length;
};

// The parts of the frame's output that the status labels and the toast keep
// clear of: the gadgets' boxes, the labels and the menu's footer band; and
// the panels a screen drew beside its list (ui/screen_areas.h).
inline constexpr int32_t SCREEN_AREA_MAX = 16;
inline constexpr int32_t SCREEN_PANEL_MAX = 4;
struct screen_areas {
    SDL_Rect area[SCREEN_AREA_MAX];
    int32_t count;
    SDL_Rect panel[SCREEN_PANEL_MAX];
    int32_t panel_count;
};
