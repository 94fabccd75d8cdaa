// The rewind ring: recent snapshots of the running game to step back through.
#pragma once

// Empties the ring and the board's rewind history; an empty ring is active
// again when the rewind setting is on.
void rewind_ring_reset();
// Whether the ring holds its arrays (the rewind setting was on at its reset).
bool rewind_active();
// Adds one entry; called by the frame step every fourth frame.
void rewind_capture();
// Restores and removes the newest entry; sets rewinding, clears the audio and
// the pacing accumulator.
void rewind_step_back();
// Frees everything without calling the board (shutdown).
void rewind_ring_free();
