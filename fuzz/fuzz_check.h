// What every fuzz target shares: a finding aborts with a message (libFuzzer
// and the replay driver both report an abort), and the state readers' round
// trip.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/state_stream.h"

inline void fuzz_require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz finding: %s\n", what);
        std::abort();
    }
}

// An accepted state is saved, loaded and saved again: both saves must give
// the same bytes, and the saved state must load without failing.
template <typename Save, typename Load>
void fuzz_state_round_trip(Save save, Load load)
{
    state_stream first;
    save(first);
    state_reader again = state_reader_over(first.data(), first.size());
    load(again);
    fuzz_require(!again.failed, "a saved state does not load");
    fuzz_require(again.pos == first.size(), "a saved state is not read to its end");
    state_stream second;
    save(second);
    fuzz_require(first == second, "saving a loaded state gives other bytes");
}
