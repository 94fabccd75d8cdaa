// One 8192 x 4096 video memory shared by the kernel tests (allocated once,
// lazily zeroed), and a small work area inside it: the four corners, where
// wrapping and edge cases happen. Tests fill, save and compare only that.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "blitter/pixel_bitmap.h"

pixel_bitmap& shared_vram();

// The work area: rows 0-47 and 4080-4095 by columns 0-95 and 8128-8191.
std::vector<uint32_t> save_work_area(const pixel_bitmap& vram);
void restore_work_area(pixel_bitmap& vram, const std::vector<uint32_t>& saved);
// Random words (all 32 bits), about half with the opaque flag.
void fill_work_area(pixel_bitmap& vram, std::mt19937& rng);
// Every work-area pixel set to value.
void clear_work_area(pixel_bitmap& vram, uint32_t value);

inline uint32_t& vram_at(pixel_bitmap& vram, int64_t x, int64_t y)
{
    return vram.pixels[size_t(y) * size_t(vram.pitch) + size_t(x)];
}
