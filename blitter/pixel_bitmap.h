// 32-bit pixel buffers and the inclusive rectangles that bound drawing into
// them. Pixels: bit 29 the opaque flag, red in bits 19-23, green in bits
// 11-15, blue in bits 3-7.
#pragma once

#include <cstdint>

#include "core/zero_memory.h"

inline constexpr uint32_t PIXEL_OPAQUE = 0x20000000;

// Inclusive bounds; a rectangle with max below min is empty.
struct clip_rect {
    int32_t min_x = 0;
    int32_t max_x = 0;
    int32_t min_y = 0;
    int32_t max_y = 0;
};

// Owns width x height pixels (pitch = width), all zero when made. The
// pixels are lazily-zeroed memory, so an untouched bitmap costs no resident
// memory until its owner populates it (the board does with video memory);
// in huge pages where asked for (video memory, which a state load fills at
// once), at a grain of 2 MB.
struct pixel_bitmap {
    // Throws std::bad_alloc.
    pixel_bitmap(int32_t width, int32_t height, page_grain grain = page_grain::small);
    pixel_bitmap(const pixel_bitmap&) = delete;
    pixel_bitmap& operator=(const pixel_bitmap&) = delete;

    zero_memory memory;
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // in pixels
};
