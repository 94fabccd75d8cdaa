// Stand-ins until input movies exist: nothing is ever recorded or played.
#include "frontend/input_movie.h"

void movie_stop() {}
bool movie_playing() { return false; }
bool movie_next_word(uint32_t*) { return false; }
void movie_record_word(uint32_t) {}
