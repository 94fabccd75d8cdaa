// The drawing functions of the menu screens, one per screen id, called by
// fe_render's dispatch for the screen on top of the menu stack (and for the
// screen below an overlay, with no input). Each lays out its widgets, reads
// menu_input and acts.
#pragma once

#include <cstdint>

void menu_screen_main();                // 0
void menu_screen_pause();               // 1
void menu_screen_display();             // 2
void menu_screen_audio();               // 3
void menu_screen_controls();            // 4
void menu_screen_player_controllers();  // 5
void menu_screen_hotkeys();             // 6
void menu_screen_gameplay();            // 7
void menu_screen_gadgets();             // 8
void menu_screen_extras();              // 9
void menu_screen_about();               // 10
void menu_screen_slots(int32_t save);   // 11 with save 1, 12 with save 0
void menu_screen_rom_browser();         // 13
void menu_screen_confirm();             // 14, over the screen below
void menu_screen_message_box();         // 15, over the screen below
void menu_screen_capture();             // 16, over the screen below
void menu_screen_gadget_editor();       // 17
void menu_screen_select_version();      // 18
void menu_screen_rom_config();          // 19
