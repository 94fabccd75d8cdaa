// The window's mode from the settings: full screen on the desktop, or a
// window of the start-up rule's size.
#pragma once

// Puts the window into the fullscreen setting's mode; a window gets the size
// the start-up rule gives (not fitted to the desktop). Where no window
// manager carries out full screen, the window covers its display itself
// (and says it is full screen, for a manager that starts later) and gets its
// place back as a window. The pointer stays where it is on the screen.
void fe_apply_window_mode();
// Flips the fullscreen setting and the window, as fe_apply_window_mode.
void fe_toggle_fullscreen();
