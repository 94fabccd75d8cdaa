// The menu stack and the notices shown over the picture: toast, message box
// and yes/no confirmation. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int menu_stack_max = 16;
inline constexpr int menu_screen_confirm = 14;
inline constexpr int menu_screen_message_box = 15;

struct menu_stack {
    int32_t ids[menu_stack_max];
    int32_t depth;  // 0 to 16; the top screen is ids[depth - 1]
};

// Shows the menu with the screen alone.
void menu_open(int32_t id);
void menu_push(int32_t id);
void menu_pop();

// A two-second notice at the bottom of the screen, also logged.
void ui_toast(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message box over the picture, also logged as "%s: %s".
void ui_error_box(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A yes/no question; the action is carried out when it is answered Yes.
void ui_confirm_open(int32_t action, int32_t value, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
