// The main loop of fe_main: events, hotkeys, rewinding, frame pacing,
// statistics, rendering and the sleep, until the quit flag is set.
#pragma once

#include <SDL.h>

void fe_main_loop();
// Handles one event as a pass of the loop does (exposed for the key-capture
// and test code paths that feed events directly).
void fe_handle_event(const SDL_Event& event);
// Flips the fullscreen setting and the window; a window gets the size the
// start-up rule gives (not fitted to the desktop).
void fe_toggle_fullscreen();
