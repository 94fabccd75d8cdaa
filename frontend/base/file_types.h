// The game's files as the shared record holds them: the index of the
// save-state slots and the rewind ring. Data only; files/ holds what works
// on it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Texture;

inline constexpr int32_t SLOT_COUNT = 11;  // 0 the autosave, 1 to 10 the user's
inline constexpr size_t SLOT_MESSAGE_CAPACITY = 160;

// What the index knows of one slot file.
struct slot_info {
    int32_t exists;                       // the file could be read
    int32_t usable;                       // festate_read accepted it, the board's check included
    char message[SLOT_MESSAGE_CAPACITY];  // why it is not usable; else ""
    int64_t saved_time;                   // seconds since 1970 UTC
    uint32_t frames;
    int32_t thumb_width, thumb_height;
    SDL_Texture* thumbnail;  // RGB565, owned by the entry; none when it could not be made
};

inline constexpr int32_t REWIND_CAPACITY = 4096;

struct rewind_ring {
    uint8_t** entries;  // capacity blocks, null where none is held; null when inactive
    uint64_t* sizes;
    int32_t capacity;  // REWIND_CAPACITY while active, else 0
    int32_t head;      // the oldest entry
    int32_t count;
    uint64_t total;   // bytes held
    uint64_t budget;  // rewind_mb << 20
};
