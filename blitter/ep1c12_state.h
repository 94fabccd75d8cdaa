// The blitter's section of a save state: registers, latched values, clip,
// busy model and FPGA configuration (290,476 bytes), then in full states the
// non-empty 32 x 32 tiles of video memory:
//   tile map (4,096 bytes, bit t set when tile t is stored)
//   raw size (u64, 4,096 per stored tile), then either
//   packed size (u64) and a zlib stream of the tiles (saved states), or
//   the tiles themselves (a backup held in memory).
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

// How a section holds video memory: not at all (rewind entries), its
// stored tiles compressed (saved states), or plain (a state load's backup,
// which never leaves the process: copying the tiles costs a fraction of
// compressing them and inflating them back).
enum class ep1c12_tiles { left_out, compressed, plain };

// The most bytes the device's section takes in the given form now: every
// tile that may hold pixels stored (at zlib's bound when compressed), told
// from the map of tiles written, without a look at video memory.
uint64_t ep1c12_state_room(const ep1c12_device& device, ep1c12_tiles tiles);

// False when the video memory cannot be compressed; the stream then holds
// no usable section and the save must fail. Memory that runs out throws
// std::bad_alloc.
bool ep1c12_state_write(ep1c12_device& device, state_stream& out, ep1c12_tiles tiles);
// Trouble sets the reader's failed flag. Video memory is replaced only when
// the fixed fields, the map and the sizes are all there and agree (raw size
// = 4,096 x stored tiles, at most all of video memory; the packed stream or
// the plain tiles within what remains) and compressed tiles inflate to
// exactly the raw size. A read of tiles takes memory for the map (and the
// unpacked tiles and the inflater) after the fixed fields are in: an
// allocation failure then throws std::bad_alloc with the device changed
// (video memory untouched), and the board restores its backup.
void ep1c12_state_read(ep1c12_device& device, state_reader& in, ep1c12_tiles tiles);
