// The main loop of fe_main: events, hotkeys, rewinding, frame pacing,
// statistics, rendering and the sleep, until the quit flag is set.
#pragma once

void fe_main_loop();
