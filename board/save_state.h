// The save-state payload: a 20-byte header tying it to the edition, the ROM
// set and this build, then the scheduler, the CPU's execution state, the
// board's timers and the active list, the devices, main RAM (full states
// only, compressed), the non-zero cache RAM pages and the board's fields.
// Partial payloads (rewind) leave out main RAM and video memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/state_snapshot.h"
#include "core/state_stream.h"

struct board_state;

inline constexpr size_t STATE_HEADER_SIZE = 20;
inline constexpr uint32_t STATE_VERSION = 1;
inline constexpr uint32_t STATE_BUILD_TAG = 0x2F21AD19;
inline constexpr uint32_t STATE_MAX_QUANTA = 64;
inline constexpr uint32_t STATE_MAX_ACTIVE_TIMERS = 4096;
inline constexpr uint32_t STATE_CACHE_PAGE_BYTES = 65536;
// What bounds a payload beside the sections of fixed size: the small records
// (scheduler, execution state, timers, clock, NAND fields, board fields,
// generously), the most NAND blocks a set has and a block's bytes, and one
// entry of the active timer list that is transient.
inline constexpr uint64_t STATE_SMALL_RECORDS_MAX = 64 * 1024;
inline constexpr uint64_t STATE_NAND_BLOCKS_MAX = 1024;
inline constexpr uint64_t STATE_NAND_BLOCK_BYTES = 2112 << 6;
inline constexpr uint64_t STATE_TRANSIENT_ENTRY_BYTES = 4 + 33;
// The only transient timers the board makes: an input line's queued events.
inline constexpr int32_t STATE_INPUT_LINE_TIMER_ID = 1;

// zlib_compress at the fast level over main RAM and rewind contents, which
// throws std::bad_alloc when memory runs out; tests replace it to make
// compression fail.
using state_compress_fn = bool (*)(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written);
extern state_compress_fn state_compress;

// Whether the payload belongs to this board's loaded set and build.
bool state_check_header(const board_state& board, const uint8_t* data, uint64_t length);
// Appends the payload. False when main RAM or video memory cannot be
// compressed: the stream then holds no loadable state. Takes memory
// (std::bad_alloc); changes nothing on the board.
bool state_write(board_state& board, state_stream& stream, bool partial);
// The largest full payload state_save can write: every NAND block dirty,
// every cache page used, main RAM and video memory at zlib's bound.
uint64_t state_payload_max();
// A full payload written over out, in its room: a stream kept from one save
// to the next writes into pages it already has. The room grows to the bound
// of what the board holds (its changed NAND blocks, the video tiles it may
// have written), never to the largest payload. False as state_write, and
// out then holds no loadable state.
bool state_save(board_state& board, state_stream& out);
// Writes the board's snapshot over the given one, in its buffers (main RAM
// and video memory copied, nothing compressed). Takes memory
// (std::bad_alloc); changes nothing on the board.
bool state_take_snapshot(board_state& board, state_snapshot& snapshot);
// Restores the board from the reader's position. False when any section is
// short or holds values the board cannot run from; the board is then partly
// overwritten, its timer lists walkable and every timer the read built
// freed. Full reads check that the payload ends with the last section and
// revalidate the translations once RAM was reached, whatever the result;
// partial reads leave both to their caller. May throw std::bad_alloc.
bool state_read(board_state& board, state_reader& reader, bool partial);
// Header check, backup (a snapshot, kept in the board), full read; a failed
// read restores the backup. A refused header or a backup that cannot be
// written leaves the board untouched. After a successful load or a restored
// backup the rewind base is invalid; a successful load shows the loaded video
// memory, a restored backup leaves the frame as it was. False when the
// payload is refused; memory that runs out throws std::bad_alloc once the
// board is as it was, so that it is never told as a damaged payload.
bool state_load(board_state& board, const uint8_t* data, uint64_t length);
// Callback of a restored input-line timer: applies the line's queued events.
void state_input_line_timer(void* user, int32_t param);
