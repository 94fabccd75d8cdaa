/*
 * Allocates the zeroed pixel memory; negative sizes count as zero, and an empty bitmap still gets
 * one pixel's memory.
 */
#include "blitter/pixel_bitmap.h"

#include <algorithm>

pixel_bitmap::pixel_bitmap(int32_t width_, int32_t height_, page_grain grain)
    : width(width_), height(height_), pitch(width_)
{
    const size_t count = size_t(std::max(width_, 0)) * size_t(std::max(height_, 0));
    memory = zero_memory(std::max<size_t>(count, 1) * sizeof(uint32_t), grain);
    pixels = static_cast<uint32_t*>(memory.data());
}
