// A full save state held in memory (a state load's backup): the payload with
// video memory's tiles plain in it and main RAM as a plain copy beside it,
// nothing compressed. Two
// snapshots are equal exactly when the full payloads of their boards are.
// Taken and read by save_state.
#pragma once

#include <cstdint>

#include "core/state_stream.h"
#include "core/zero_memory.h"

struct state_snapshot {
    state_stream payload;
    zero_table<uint64_t> ram;  // made once (the backup's at the first boot), in huge pages, and kept; never zero-filled
    bool operator==(const state_snapshot&) const = default;
};
