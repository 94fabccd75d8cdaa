// Save-state payloads: an accepted payload saves and loads again as the
// same board, and the board runs three frames from it. The boards are
// compared as snapshots, which are equal exactly when their full payloads
// are, so that main RAM is compressed once per input, not twice.
#include "board/save_state.h"
#include "fuzz/board_rig.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    board_state& b = fuzz_board();
    if (!state_load(b, data, size))
        return 0;
    static state_snapshot loaded, reloaded;  // their buffers serve every input
    state_stream saved;
    fuzz_require(state_take_snapshot(b, loaded) && state_save(b, saved), "an accepted state does not save");
    fuzz_require(state_load(b, saved.data(), saved.size()), "a saved state does not load");
    fuzz_require(state_take_snapshot(b, reloaded) && reloaded == loaded, "a saved state loads as another board");
    fuzz_run_frames(b, 3);
    return 0;
}
