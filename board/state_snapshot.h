// A full save state held in memory (a state load's backup): the payload with
// video memory's tiles plain in it and main RAM as a plain copy beside it,
// nothing compressed. Two
// snapshots are equal exactly when the full payloads of their boards are.
// Taken and read by save_state.
#pragma once

#include <cstdint>
#include <vector>

#include "core/state_stream.h"

struct state_snapshot {
    state_stream payload;
    std::vector<uint64_t> ram;
    bool operator==(const state_snapshot&) const = default;
};
