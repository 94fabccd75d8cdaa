// Playing an input movie: the newest good movie of the current game is checked,
// its start state loaded, the rewind ring emptied when the board keeps a
// rewind history, and the game's inputs released; from then on the frame
// step reads the played words (input_movie.h). Main thread only.
#pragma once

// Stops any movie and plays the newest movie of the current game that
// checks (header, start state); newer ones that do not are logged and passed
// over, and a toast names the one played. When none checks, the newest's
// refusal is told.
void movie_play_latest();
