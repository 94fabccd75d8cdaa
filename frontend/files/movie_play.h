// Playing an input movie: the newest movie of the current game is checked,
// its start state loaded, the rewind ring emptied when the board keeps a
// rewind history, and the game's inputs released; from then on the frame
// step reads the played words (input_movie.h). Main thread only.
#pragma once

// Stops any movie and plays the newest movie of the current game.
void movie_play_latest();
