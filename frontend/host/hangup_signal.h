// A hang-up (SIGHUP, sent when the terminal the program runs from closes)
// taken as a request to quit, as the media library takes SIGINT and SIGTERM:
// the signal only marks it, and the main loop ends the run in order.
#pragma once

// Catches SIGHUP from now on, unless it is ignored (as under nohup), which
// is kept.
void hangup_catch();
// Whether a hang-up came since the last call (the mark is cleared).
bool hangup_taken();
