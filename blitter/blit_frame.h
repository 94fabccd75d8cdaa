// The frame shared by every draw kernel: input masking, the source range
// test, clipping to the window and to the destination bitmap, the source
// row walk (wrapping modulo 4096, bottom to top with flip_y) and the row
// loop. Kernels supply what happens within one row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "blitter/pixel_bitmap.h"

inline constexpr uint32_t BLIT_SOURCE_STRIDE = 8192;
inline constexpr uint32_t BLIT_SOURCE_COLUMN_MASK = 0x1FFF;
inline constexpr uint32_t BLIT_SOURCE_ROW_MASK = 0xFFF;

// Runs row(d, s, n) for every destination row that the draw reaches, top to
// bottom: d is the row's first destination pixel to write, s the source
// pixel it reads (later pixels of the row read s[j], or s[-j] with FlipX),
// n >= 1 the number of pixels. The window is narrowed to the bitmap, so
// nothing outside the bitmap is ever written, and all placement arithmetic
// is 64-bit, so no caller's position or window can overflow it.
template <bool FlipX, typename Row>
inline void blit_frame(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                       int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y, Row&& row)
{
    src_x &= BLIT_SOURCE_COLUMN_MASK;
    src_y &= BLIT_SOURCE_ROW_MASK;
    width = std::min<uint32_t>(width, BLIT_SOURCE_STRIDE);
    height = std::min<uint32_t>(height, BLIT_SOURCE_ROW_MASK + 1);

    // A source running past column 8191 draws nothing: it never wraps.
    if (((src_x + width - 1) & BLIT_SOURCE_COLUMN_MASK) < src_x)
        return;

    const int64_t min_x = std::max<int64_t>(clip->min_x, 0);
    const int64_t max_x = std::min<int64_t>(clip->max_x, int64_t(dst->width) - 1);
    const int64_t min_y = std::max<int64_t>(clip->min_y, 0);
    const int64_t max_y = std::min<int64_t>(clip->max_y, int64_t(dst->height) - 1);

    const int64_t first_row = std::max<int64_t>(0, min_y - dst_y);
    const int64_t end_row = max_y < int64_t(dst_y) + height ? max_y - dst_y + 1 : int64_t(height);
    if (first_row >= end_row)
        return;
    const int64_t first_col = std::max<int64_t>(0, min_x - dst_x);
    const int64_t end_col = max_x < int64_t(dst_x) + width ? max_x - dst_x + 1 : int64_t(width);
    const int64_t count = end_col - first_col;
    if (count <= 0)
        return;

    const ptrdiff_t pitch = dst->pitch;
    uint32_t* d = dst->pixels + (int64_t(dst_y) + first_row) * pitch + int64_t(dst_x) + first_col;
    const uint32_t src_col = FlipX ? src_x + width - 1 - uint32_t(first_col) : src_x + uint32_t(first_col);
    uint32_t src_row = flip_y ? src_y + height - 1 - uint32_t(first_row) : src_y + uint32_t(first_row);
    const uint32_t row_step = flip_y ? ~uint32_t(0) : 1u;  // -1 or +1, modulo 2^32

    for (int64_t k = first_row; k < end_row; ++k, d += pitch, src_row += row_step)
        row(d, src + size_t(src_row & BLIT_SOURCE_ROW_MASK) * BLIT_SOURCE_STRIDE + src_col, int32_t(count));
}

// The pixel walk of one row: source pixels in order (right to left with
// FlipX), each destination pixel written before the next source pixel is
// read, so overlapping draws see their own output. Transparent kernels keep
// the destination where the source lacks the opaque flag; they store it back
// unchanged rather than branch, which is the same result on the drawing
// thread and spares mispredictions on ragged sprite edges.
template <bool FlipX, bool Transparent, typename Pixel>
inline void blit_pixel_row(uint32_t* d, const uint32_t* s, int32_t n, const Pixel& pixel)
{
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t sp = FlipX ? s[-j] : s[j];
        const uint32_t dp = d[j];
        const uint32_t out = pixel(sp, dp);
        if constexpr (Transparent) {
            const uint32_t keep = ((sp >> 29) & 1) - 1;  // all ones without the flag
            d[j] = (out & ~keep) | (dp & keep);
        } else
            d[j] = out;
    }
}

// Five-bit channels of a pixel.
inline uint32_t pixel_red(uint32_t p) { return (p >> 19) & 31; }
inline uint32_t pixel_green(uint32_t p) { return (p >> 11) & 31; }
inline uint32_t pixel_blue(uint32_t p) { return (p >> 3) & 31; }
inline uint32_t pixel_from_channels(uint32_t r, uint32_t g, uint32_t b) { return (r << 19) | (g << 11) | (b << 3); }

// Per-draw tint lookup: channel value c (0-31) becomes mul[c][t], so each
// channel costs one lookup in the row loop.
struct blit_tint_lut {
    uint8_t red[32];
    uint8_t green[32];
    uint8_t blue[32];
};

blit_tint_lut blit_make_tint_lut(const uint8_t* tint);  // tint: blue, green, red
