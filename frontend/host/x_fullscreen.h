// Desktop full screen on an X server where no window manager carries it out
// (a cabinet or kiosk started by xinit, or a manager without EWMH full
// screen). SDL only asks a window manager for it, so there the window would
// keep its windowed size while SDL lays out for the whole display.
#pragma once

#include <SDL.h>

// On the "x11" video driver, when the X server has no window manager that
// announces EWMH full screen (what SDL asks for): moves and resizes window,
// already full screen to SDL, over display (its bounds), raises it, puts
// full screen into its _NET_WM_STATE (so that a manager started later keeps
// it so), and lets SDL take in the new geometry. Whether it did; false on
// other drivers.
bool x_cover_display_unmanaged(SDL_Window* window, const SDL_Rect& display);
// Once SDL no longer holds window full screen, takes full screen out of its
// _NET_WM_STATE when no window manager carries full screen out: after the
// window covered its display itself, or after the manager that made it full
// screen went away (SDL only asks a manager to end it), so that a manager
// started later keeps it a window.
void x_say_windowed_unmanaged(SDL_Window* window);
