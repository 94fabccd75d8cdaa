// Stand-ins for the screens whose own files have not come yet: they draw
// nothing and take no input.
#include "frontend/menu_screens.h"

void menu_screen_main_menu() {}
void menu_screen_pause() {}
void menu_screen_about() {}
void menu_screen_save_state() {}
void menu_screen_load_state() {}
void menu_screen_confirm() {}
