// Stand-ins until the rewind ring exists: it is never active; a reset still
// tells the board to forget its rewind history.
#include "frontend/rewind_ring.h"

#include "frontend/frontend_state.h"

void rewind_ring_reset()
{
    if (fe.adapter->rewind_reset)
        fe.adapter->rewind_reset();
}

bool rewind_active() { return false; }
void rewind_capture() {}
void rewind_step_back() {}
void rewind_ring_free() {}
