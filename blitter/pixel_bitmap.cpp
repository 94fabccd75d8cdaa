#include "blitter/pixel_bitmap.h"

#include <cstdlib>
#include <new>

pixel_bitmap::pixel_bitmap(int32_t width_, int32_t height_) : width(width_), height(height_), pitch(width_)
{
    size_t count = size_t(width_ > 0 ? width_ : 0) * size_t(height_ > 0 ? height_ : 0);
    pixels = static_cast<uint32_t*>(std::calloc(count ? count : 1, sizeof(uint32_t)));
    if (!pixels)
        throw std::bad_alloc();
}

pixel_bitmap::~pixel_bitmap() { std::free(pixels); }
