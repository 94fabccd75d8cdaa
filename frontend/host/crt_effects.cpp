/*
 * Computes the lookup table, pixel conversions and overlay textures for a CRT look. The picture is
 * widened to 8 bits a channel and graded through the table, while mask and scanline texels are
 * filled separately. The functions keep no state; callers supply buffers of the right size.
 */
#include "frontend/host/crt_effects.h"

#include <cmath>

void build_gamma_lut(uint8_t lut[256], int brightness, int gamma)
{
    // At 100 for both settings the table is the identity. With gamma 220 the exponent is 0.4545,
    // which lifts 128 to 186.
    const double exponent = 1.0 / (gamma / 100.0);
    const double gain = brightness / 100.0;
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i / 255.0, exponent) * gain;
        // Brightness above 100 can push values past 1, which would wrap in a byte.
        lut[i] = v > 1.0 ? 255 : uint8_t(int(v * 255.0 + 0.5));
    }
}

void grade_picture(const uint32_t* xrgb, uint32_t* graded, size_t count, const uint8_t lut[256])
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = xrgb[i];
        graded[i] =
            0xFF000000u | uint32_t(lut[p >> 16 & 0xFF]) << 16 | uint32_t(lut[p >> 8 & 0xFF]) << 8 | lut[p & 0xFF];
    }
}

void widen_rgb555(const uint16_t* rgb555, uint32_t* xrgb, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = rgb555[i];
        const uint32_t r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
        // Repeating the top three bits below the five spans the full range: 31 becomes 255 and 16
        // becomes 132. A shift alone would end at 248.
        xrgb[i] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
}

// Full strength still leaves a third of the light: 100 gives 255 - 170 = 85, 50 gives 171 and 0
// gives 255, no mask at all.
int mask_dim_level(int strength) { return 255 - (2 * (strength * 255 / 100)) / 3; }

namespace {

uint32_t opaque(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Channel p (0 red, 1 green, 2 blue) lit, the others at the dim level.
uint32_t triad(int p, int dim) { return opaque(p == 0 ? 255 : dim, p == 1 ? 255 : dim, p == 2 ? 255 : dim); }

uint32_t mask_texel(int mask, int x, int y, int dim)
{
    switch (mask) {
    case crt_mask_aperture_grille: return triad(x % 3, dim);
    case crt_mask_shadow: {
        // y & 2 shifts the triads by two texels in rows 2 and 3 of every four. Odd rows are also
        // darkened to nine tenths, 255 to 229.
        const uint32_t t = triad((x + (y & 2)) % 3, dim);
        if (!(y & 1))
            return t;
        return opaque((t >> 16 & 0xFF) * 9 / 10, (t >> 8 & 0xFF) * 9 / 10, (t & 0xFF) * 9 / 10);
    }
    default: {
        // Slots are three texels wide. Even ones have their dark gap in row 3 of four, odd ones in
        // row 1, so the gaps are staggered.
        const bool even_slot = (x / 3) % 2 == 0;
        const int phase = y % 4;
        const bool lit = phase == 0 || phase == 2 || (phase == 1 && even_slot) || (phase == 3 && !even_slot);
        return lit ? triad(x % 3, dim) : opaque(dim, dim, dim);
    }
    }
}

}  // namespace

void fill_mask_texels(uint32_t* texels, int width, int height, int mask, int strength)
{
    const int dim = mask_dim_level(strength);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *texels++ = mask_texel(mask, x, y, dim);
}

void fill_scanline_texels(uint32_t* texels, int picture_height)
{
    // Two texels for each picture line, the first transparent and the second black, so texels must
    // hold twice picture_height.
    for (int n = 0; n < 2 * picture_height; ++n)
        texels[n] = n & 1 ? 0xFF000000u : 0;
}

// Maps 0 to 100 percent onto 0 to 255, rounding down: 50 gives 127.
int scanline_alpha(int scanlines) { return scanlines * 255 / 100; }
