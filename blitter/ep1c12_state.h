// The blitter's section of a save state: registers, latched values, clip,
// busy model and FPGA configuration (290,476 bytes), then in full states the
// non-empty 32 x 32 tiles of video memory, compressed:
//   tile map (4,096 bytes, bit t set when tile t is stored)
//   raw size (u64, 4,096 per stored tile), packed size (u64), zlib stream.
// Both first wait for the list in flight.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blitter/ep1c12_device.h"
#include "core/state_stream.h"

inline constexpr size_t EP1C12_STATE_FIXED_BYTES = 290476;

// The largest section a full state can hold: the fixed fields, the map, both
// sizes and every tile stored, at zlib's bound for the raw tiles.
uint64_t ep1c12_state_full_max();

// False when the video memory cannot be compressed; the stream then holds
// no usable section and the save must fail.
bool ep1c12_state_write(ep1c12_device& device, state_stream& out, bool full);
// Trouble sets the reader's failed flag. Video memory is replaced only when
// the fixed fields, the map and both sizes are all there and agree (raw size
// = 4,096 x stored tiles, at most all of video memory; packed size within
// what remains) and the data decompresses to exactly the raw size. A full
// read takes memory for the map and the unpacked tiles after the fixed
// fields are in: an allocation failure then throws std::bad_alloc with the
// device changed (video memory untouched), and the board restores its backup.
void ep1c12_state_read(ep1c12_device& device, state_reader& in, bool full);
