// The EP1C12 blitter's record: video memory, the clip window the draw
// kernels obey and the private list memory that command lists are read from.
#pragma once

#include <cstdint>
#include <memory>

#include "blitter/pixel_bitmap.h"

inline constexpr int32_t EP1C12_VRAM_WIDTH = 8192;
inline constexpr int32_t EP1C12_VRAM_HEIGHT = 4096;

struct ep1c12_device {
    std::unique_ptr<pixel_bitmap> vram;  // 8192 x 4096, pitch 8192
    clip_rect clip;
    const uint16_t* list_ram = nullptr;  // emulated-memory layout, see blitter/ram_word.h
    uint64_t ram_mask = 0;               // applied to every list address
};
