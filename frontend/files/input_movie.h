// Input movies (FEMOVIE1): a start state and the input word of every frame
// after it, so that the deterministic game replays exactly.
//   0 magic "FEMOVIE1", 8 N u32, 12 the start state (an N-byte FESTATE1
//   container), then one u32 input word per frame to the end of the file;
//   a remainder of fewer than four bytes is ignored.
// Files are movies/"movie-<id>-%Y%m%d-%H%M%S.femv", or with "_02" to "_99"
// behind the stamp for further recordings of the same second; one movie is
// active at a time. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Stops any movie and records from the current moment. When the start state
// cannot be written whole the file is removed and the toast says why.
void movie_record_start();
// Ends recording and playback.
void movie_stop();
// Whether a movie is being played, or recorded or played.
bool movie_playing();
bool movie_active();
// The next played word; false when the words ran out, which ends playback
// (the frame then runs with input 0).
bool movie_next_word(uint32_t* word);
// Appends the frame's word while recording; a failed write ends the
// recording with its notice.
void movie_record_word(uint32_t word);

// Checks a movie file held in memory up to its start state: null with
// *state_length its N when the header and the state fit, else the notice
// that refuses it.
const char* movie_check(const uint8_t* data, size_t length, uint32_t* state_length);
inline constexpr size_t MOVIE_HEADER_SIZE = 12;
