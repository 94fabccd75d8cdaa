// Rewind deltas: a snapshot holds the partial save state (no main RAM, no
// video memory) and the earlier contents of the 4 KB RAM pages and 32 x 32
// video tiles that changed since the snapshot before, compressed. The board
// keeps a base copy of RAM and video memory as they were at the latest
// snapshot; a snapshot compares against it and moves it forward, a restore
// puts RAM and video memory back to it and, with step, moves it one
// snapshot back.
//
// A delta: raw size (u32), packed size (u32), then the zlib stream of the
// content: partial payload, N (u32), N x {page (u32), 4,096 bytes},
// M (u32), M x {tile (u32), 4,096 bytes}.
#pragma once

#include <cstddef>
#include <cstdint>

struct board_state;

inline constexpr uint32_t REWIND_PAGE_BYTES = 4096;
inline constexpr uint32_t REWIND_PAGES = 4096;  // of main RAM
inline constexpr uint32_t REWIND_TILE_BYTES = 4096;
inline constexpr size_t REWIND_HEADER_BYTES = 8;
// The largest content this build writes: a partial payload with every
// active timer transient, every NAND block and cache page stored, and every
// RAM page and tile listed.
extern const uint64_t REWIND_MAX_RAW_SIZE;

// Copies RAM and video memory as the base and clears the dirty map.
void rewind_take_base(board_state& board);
// The next snapshot as a malloc'd block (the caller frees it) of `length`
// bytes, taking the base first when there is none. Null, with the base and
// dirty map as they were and length untouched, when the partial payload or
// the content cannot be compressed or the block cannot be had. May throw
// std::bad_alloc, changing nothing.
uint8_t* rewind_make_delta(board_state& board, size_t& length);
// Returns the board to the delta's time; with step the base goes back one
// snapshot. Refused, changing nothing, while the base is invalid or when the
// delta is short, does not unpack to its raw size, has another header, a
// state the board cannot run from, or a page or tile list out of range, cut
// short or followed by stray bytes. May throw std::bad_alloc before it
// changes anything.
bool rewind_apply_delta(board_state& board, const uint8_t* data, uint64_t length, bool step);
