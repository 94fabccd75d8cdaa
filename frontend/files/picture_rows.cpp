/*
 * Walks the output in its own row order and looks up the source pixel for each place, so the bytes
 * are written strictly front to back.
 */
#include "frontend/files/picture_rows.h"

void picture_to_rgb_rows(const uint32_t* xrgb, int width, int height, int quarter_turns, uint8_t* out)
{
    const int q = quarter_turns & 3;
    const int out_width = q & 1 ? height : width, out_height = q & 1 ? width : height;
    for (int r = 0; r < out_height; ++r)
        for (int c = 0; c < out_width; ++c) {
            int x, y;
            switch (q) {
            case 0: x = c, y = r; break;
            // One clockwise turn: output r 0, c 0 reads x 0, y height - 1, the source's bottom
            // left.
            case 1: x = r, y = height - 1 - c; break;
            case 2: x = width - 1 - c, y = height - 1 - r; break;
            default: x = width - 1 - r, y = c; break;
            }
            const uint32_t p = xrgb[size_t(y) * width + x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
        }
}
