// What every fuzz target shares: a finding aborts with a message (libFuzzer
// and the replay driver both report an abort), and the state readers' round
// trip.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "core/fatal.h"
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

// Runs `run`, which may reach the emulation core's fatal errors: paths the
// board never takes, which end the process by design. Such a run is cut
// short where the error was raised and gives false; what its frames held is
// left behind, so the targets using this turn leak detection off
// (__asan_default_options).
template <typename Run>
bool fuzz_run_unless_fatal(Run run)
{
    static std::jmp_buf* active = nullptr;
    std::jmp_buf here;
    const core_fatal_exit_fn before = core_fatal_exit;
    core_fatal_exit = [] { std::longjmp(*active, 1); };
    active = &here;
    if (setjmp(here) != 0) {
        core_fatal_exit = before;
        return false;
    }
    run();
    core_fatal_exit = before;
    return true;
}
