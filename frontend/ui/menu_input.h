// The menus' per-pass input, filled by the main loop from events.
#pragma once

#include <SDL_events.h>

#include <cstdint>

// Clears the pass's menu input and reads the mouse position.
void menu_input_begin_pass();
// An event while a menu is shown.
void menu_input_event(const SDL_Event* event);
// The left stick's menu navigation while a menu is shown.
void menu_input_read_stick();
// An event while the key-capture screen is on top.
void menu_capture_event(const SDL_Event* event);

// The stick's direction (a menu_stick_direction) from the open controllers'
// left-stick axes, vertical and horizontal, in controller order: the first
// one past +-20000 decides.
int32_t menu_stick_direction(const int32_t* vertical, const int32_t* horizontal, int32_t count);
// Steps the menu for the stick's direction at a counter time: at once on a
// new direction, then after 350 ms and every 110 ms while it is held.
void menu_stick_apply(int32_t direction, uint64_t now);

// A position in window pixels turned into output pixels (they differ on
// high-DPI outputs).
void menu_pointer_to_output(int32_t* x, int32_t* y);
// One coordinate of it: v * output / window, v itself when the window's size
// is unknown.
int32_t menu_pointer_scale(int32_t v, int32_t window, int32_t output);
