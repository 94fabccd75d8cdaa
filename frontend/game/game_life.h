// One game's life in the frontend: loading a ROM set, starting, one emulated
// frame, resuming after the menu, ending and switching edition. Reaches the
// board only through the adapter's slots. Main thread only.
#pragma once

#include <cstdint>

#include "frontend/files/save_slots.h"

inline constexpr int32_t ROM_MESSAGE_CAPACITY = 512;

// Loads a ROM set for the working adapter (unloading the previous game);
// 1 when loaded, 0 with the reason in rom_message.
int32_t rom_load(const char* path);
// Starts the loaded game from power-on; also the restart.
void fe_start_game();
// One emulated frame: input word, set_inputs, run_frame, sound, rewind
// entry, NVRAM file.
void fe_frame_step();
// Closes the menu and lets the game go on.
void fe_resume();
// What ending the game keeps, in files only (nothing that needs the display
// or the sound): the NVRAM file, the autosave into slot 0 when autosave asks
// for it and a game runs, and a movie being recorded.
void fe_keep_session(int32_t autosave);
// Ends the running game after keeping its session; autosave asks for the
// autosave into slot 0. True when it ended; false when that autosave failed
// (why in failure when one is given): the game then goes on as it was, its
// movie too, so that nothing is lost that the player was told is kept.
bool fe_end_game(int32_t autosave, save_failure* failure = nullptr);
// What a quit that the user did not pick from the menu (the window closed, a
// signal, the display lost) asks of the autosave: "Autosave on Exit", except
// in a run with "--frames", an automated check, which never replaces the
// player's autosave however it ends.
int32_t fe_quit_autosave();
// Makes edition index of the set the current one (not started).
void fe_switch_edition(int32_t index);
