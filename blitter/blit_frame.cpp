/*
 * Precomputes a draw's tint scaling for all 32 channel values, so the row loops need no multiply
 * or clamp.
 */
#include "blitter/blit_frame.h"

#include "blitter/blend_tables.h"

blit_tint_lut blit_make_tint_lut(const uint8_t* tint)
{
    blit_tint_lut lut{};
    const uint32_t blue = tint[0] & 63, green = tint[1] & 63, red = tint[2] & 63;
    for (uint32_t c = 0; c < 32; ++c) {
        // The channel value picks the row, the tint the column: c = 20 with tint 16 gives 20 * 16
        // / 31 = 10.
        lut.red[c] = blend_mul_table[c * 64 + red];
        lut.green[c] = blend_mul_table[c * 64 + green];
        lut.blue[c] = blend_mul_table[c * 64 + blue];
    }
    return lut;
}
