// The signals that ask the program to end (SIGINT, SIGTERM, and SIGHUP, sent
// when the terminal it runs from closes) taken by the program itself, in
// place of the media library's handlers, so that its quit event means the
// window was closed: a signal only marks the request, and the main loop ends
// the run in order, with no one at the window to be asked anything.
#pragma once

// Catches the three from now on, each unless it is ignored (as SIGHUP under
// nohup), which is kept. Called before the media library starts, which is
// then told to leave the signals alone.
void quit_signals_catch();
// Gives the signals caught back their earlier handling.
void quit_signals_release();
// Whether one of them came since the last call (the mark is cleared).
bool quit_signal_taken();
