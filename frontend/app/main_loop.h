// The main loop of fe_main: events, hotkeys, rewinding, frame pacing,
// statistics, rendering and the sleep, until the quit flag is set.
#pragma once

void fe_main_loop();
// Puts the window into the fullscreen setting's mode; a window gets the size
// the start-up rule gives (not fitted to the desktop).
void fe_apply_window_mode();
// Flips the fullscreen setting and the window; a window gets the size the
// start-up rule gives (not fitted to the desktop).
void fe_toggle_fullscreen();
