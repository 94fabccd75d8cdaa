// The rewind ring: while rewind is on, an entry of the running game every
// fourth frame, at most 4096 of them under a byte budget (rewind_mb MiB),
// and while the rewind hotkey is held one step back a pass. Entries are the
// board's rewind snapshots or, for an adapter without them, whole save
// states compressed with zlib behind an 8-byte header (raw length u32,
// compressed length u32). Main thread only.
#pragma once

#include <cstdint>

#include "frontend/base/file_types.h"

// Empties the ring and the board's rewind history; an empty ring is active
// again when the rewind setting is on.
void rewind_ring_reset();
// Whether the ring holds its arrays (the rewind setting was on at its reset).
bool rewind_active();
// Adds one entry; called by the frame step every fourth frame.
void rewind_capture();
// Restores and removes the newest entry while more than one is held; sets
// rewinding, clears the audio and the pacing accumulator.
void rewind_step_back();
// Frees everything without calling the board (shutdown).
void rewind_ring_free();
