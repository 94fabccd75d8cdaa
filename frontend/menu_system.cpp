// Stand-ins for the menu system until its screens exist: the stack and the
// notices' texts are kept in frontend_state and every notice is logged.
#include "frontend/menu_system.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/frontend_state.h"
#include "platform/log.h"

void menu_push(int32_t id)
{
    // A push onto a full stack of 16 is dropped silently, and the top screen stays as it was.
    if (fe.menu.depth < menu_stack_max) fe.menu.ids[fe.menu.depth++] = id;
}

void menu_pop()
{
    if (fe.menu.depth > 0) fe.menu.depth--;
}

void menu_open(int32_t id)
{
    // Emptying the stack first puts the screen at ids[0] and means the push always finds room.
    fe.menu.depth = 0;
    menu_push(id);
    fe.menu_active = 1;
    log_printf("menu: screen %d", int(id));
}

void ui_toast(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe.toast_text, sizeof fe.toast_text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format.
    log_printf("%s", fe.toast_text);
}

void ui_error_box(const char* title, const char* format, ...)
{
    std::snprintf(fe.box_title, sizeof fe.box_title, "%s", title);
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe.box_text, sizeof fe.box_text, format, args);
    va_end(args);
    log_printf("%s: %s", fe.box_title, fe.box_text);
    // Over an open menu the box is stacked, so popping it uncovers the screen below; otherwise the
    // menu has to be opened for it.
    if (fe.menu_active) menu_push(menu_screen_message_box);
    else menu_open(menu_screen_message_box);
}

void ui_confirm_open(int32_t action, int32_t value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe.confirm_text, sizeof fe.confirm_text, format, args);
    va_end(args);
    fe.confirm_action = action;
    fe.confirm_value = value;
    log_printf("confirm: %s", fe.confirm_text);
    // Unlike the error box, this leaves menu_active as it is.
    menu_push(menu_screen_confirm);
}
