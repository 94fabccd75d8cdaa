// Save-state payloads: an accepted payload saves, loads and saves again to
// the same bytes, and the board runs three frames from it.
#include "board/save_state.h"
#include "fuzz/board_rig.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    board_state& b = fuzz_board();
    if (!state_load(b, data, size))
        return 0;
    state_stream first, second;
    fuzz_require(state_save(b, first), "an accepted state does not save");
    fuzz_require(state_load(b, first.data(), first.size()), "a saved state does not load");
    fuzz_require(state_save(b, second) && first == second, "saving a loaded state gives other bytes");
    fuzz_run_frames(b, 3);
    return 0;
}
