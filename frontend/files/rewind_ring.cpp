/*
 * Keeps compressed or board-made snapshots of the running game in a circular array, so that play
 * can step backwards. Capture writes at the tail and evicts from the head when the slots or the
 * byte budget run out; stepping back takes from the tail. The state lives in fe.rewind, and a
 * non-null entries array means active. A reset must come first, since it allocates the arrays and
 * sets capacity and budget. The ring owns each stored entry and releases it with free.
 */
#include "frontend/files/rewind_ring.h"

#include <cstdlib>
#include <cstring>

#include "frontend/audio/audio_output.h"
#include "frontend/base/frontend_state.h"
#include "frontend/files/input_movie.h"
#include "frontend/base/little_endian.h"
#include "frontend/host/video_output.h"
#include "platform/deflate_stream.h"

namespace {

constexpr size_t STATE_HEADER = 8;  // raw length, compressed length
constexpr size_t RESTORE_ERROR_CAPACITY = 128;

rewind_ring& ring = fe.rewind;

void free_entries()
{
    // After a failed allocation in rewind_ring_reset capacity is still 0, so the loop never
    // touches a half-built ring.
    if (ring.entries)
        for (int32_t i = 0; i < ring.capacity; i++)
            std::free(ring.entries[i]);
    std::free(ring.entries);
    std::free(ring.sizes);
    ring = rewind_ring{};
}

// Leaves head and count alone: the caller adjusts head when dropping the oldest entry, or just
// count when dropping the newest.
void drop(int32_t index)
{
    ring.total -= ring.sizes[index];
    std::free(ring.entries[index]);
    ring.entries[index] = nullptr;
    ring.sizes[index] = 0;
}

void drop_oldest()
{
    drop(ring.head);
    ring.head = (ring.head + 1) % ring.capacity;
    ring.count--;
}

// A whole save state, compressed behind its header; null when the board
// gives nothing or memory or the compression fails.
uint8_t* compressed_state(uint64_t* size)
{
    size_t raw = 0;
    uint8_t* payload = fe.adapter->save_state ? fe.adapter->save_state(&raw) : nullptr;
    if (!payload)
        return nullptr;
    uint8_t* entry = nullptr;
    // Both lengths must fit the header's 32-bit fields, so a larger state gives no entry.
    if (raw <= UINT32_MAX) {
        const size_t bound = zlib_compress_bound(raw);
        size_t compressed = 0;
        entry = static_cast<uint8_t*>(std::malloc(bound + STATE_HEADER));
        if (entry && zlib_compress(payload, raw, entry + STATE_HEADER, bound, &compressed, deflate_level::fast)
            && compressed <= UINT32_MAX) {
            put_le32(entry, uint32_t(raw));
            put_le32(entry + 4, uint32_t(compressed));
            *size = compressed + STATE_HEADER;
        } else {
            std::free(entry);
            entry = nullptr;
        }
    }
    std::free(payload);
    return entry;
}

bool restore_compressed_state(const uint8_t* entry, uint64_t size)
{
    // The size test comes before the header is read and keeps the subtraction below from wrapping.
    if (size < STATE_HEADER || !fe.adapter->load_state)
        return false;
    const uint32_t raw = get_le32(entry), compressed = get_le32(entry + 4);
    if (compressed > size - STATE_HEADER)
        return false;
    // malloc(0) may return null, which would look like running out of memory, so an empty state
    // asks for one byte.
    uint8_t* state = static_cast<uint8_t*>(std::malloc(raw ? raw : 1));
    char error[RESTORE_ERROR_CAPACITY];
    const bool restored = state && zlib_inflate_exact(entry + STATE_HEADER, compressed, state, raw)
                          && fe.adapter->load_state(state, raw, error, sizeof error);
    std::free(state);
    return restored;
}

}  // namespace

void rewind_ring_reset()
{
    free_entries();
    if (fe.adapter && fe.adapter->rewind_reset)
        fe.adapter->rewind_reset();
    if (!fe.settings.rewind)
        return;
    ring.entries = static_cast<uint8_t**>(std::calloc(REWIND_CAPACITY, sizeof *ring.entries));
    ring.sizes = static_cast<uint64_t*>(std::calloc(REWIND_CAPACITY, sizeof *ring.sizes));
    if (!ring.entries || !ring.sizes) {
        free_entries();
        return;
    }
    ring.capacity = REWIND_CAPACITY;
    // Widened before the shift so that large settings do not overflow 32 bits: 64 MiB becomes
    // 67108864 bytes.
    ring.budget = uint64_t(fe.settings.rewind_mb) << 20;
}

bool rewind_active() { return ring.entries != nullptr; }

void rewind_capture()
{
    if (!rewind_active())
        return;
    uint64_t size = 0;
    uint8_t* entry = nullptr;
    if (fe.adapter->rewind_snapshot) {
        size_t length = 0;
        entry = fe.adapter->rewind_snapshot(&length);
        size = length;
    } else {
        entry = compressed_state(&size);
    }
    if (!entry)
        return;
    // With all slots taken the tail index equals head, so the oldest entry must go first or its
    // pointer would be overwritten and leaked.
    if (ring.count == ring.capacity)
        drop_oldest();
    // The first free slot, wrapping at the end: head 4095 with 2 entries held gives (4095 + 2) %
    // 4096 = 1.
    const int32_t index = (ring.head + ring.count) % ring.capacity;
    ring.count++;
    ring.entries[index] = entry;
    ring.sizes[index] = size;
    ring.total += size;
    // The newest entry stays, even when it alone exceeds the budget.
    while (ring.total > ring.budget && ring.count > 1)
        drop_oldest();
}

void rewind_step_back()
{
    fe.rewinding = 1;
    if (rewind_active() && ring.count > 1) {
        // A movie would no longer replay across the step.
        if (movie_active())
            movie_stop();
        const int32_t index = (ring.head + ring.count - 1) % ring.capacity;
        const game_adapter* a = fe.adapter;
        const bool restored = a->rewind_restore ? a->rewind_restore(ring.entries[index], size_t(ring.sizes[index]), 1)
                                                : restore_compressed_state(ring.entries[index], ring.sizes[index]);
        // The entry goes even when restoring failed, so the next step tries an older one instead
        // of the same one again.
        drop(index);
        ring.count--;
        if (restored) {
            fe_fetch_frame();
            video_update_texture();
        }
    }
    audio_clear();
    fe.pace_acc_ms = 0;
}

void rewind_ring_free() { free_entries(); }
