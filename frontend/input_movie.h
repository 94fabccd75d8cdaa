// Input movies: recording and playing back the frames' input words.
#pragma once

#include <cstdint>

// Ends recording and playback.
void movie_stop();
// Whether a movie is being played.
bool movie_playing();
// The next played word; false when the words ran out, which ends playback
// (the frame then runs with input 0).
bool movie_next_word(uint32_t* word);
// Appends the frame's word while recording.
void movie_record_word(uint32_t word);
