// The window's X display connection lost under the running program (the X
// server ended: a crashed desktop, a dropped forwarded display). The X
// library cannot go on after that and would end the process with a message
// of its own; instead the frontend is told, so that it keeps the session,
// and the process then ends with status 1.
#pragma once

// On the "x11" video driver, from now on: when the connection is lost,
// on_lost is called from inside the X library (the media library's calls
// and anything else that needs the display must not be made there), then
// the process ends with status 1. Nothing happens on other drivers.
void display_loss_watch(void (*on_lost)());
// Gives a lost connection back to the X library's own handling.
void display_loss_unwatch();
