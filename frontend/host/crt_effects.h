// The picture's colour grading and the texels of the CRT-style overlays.
// Pure functions over caller-owned buffers.
#pragma once

#include <cstddef>
#include <cstdint>

// lut[i] = pow(i / 255, 100 / gamma) x brightness / 100 as a byte, 255 above 1.
void build_gamma_lut(uint8_t lut[256], int brightness, int gamma);
// ARGB8888 with alpha 255 from XRGB8888, each channel through the table.
void grade_picture(const uint32_t* xrgb, uint32_t* graded, size_t count, const uint8_t lut[256]);
// XRGB8888 from RGB555 (bit 15 unused), each 5-bit field v as (v << 3) | (v >> 2).
void widen_rgb555(const uint16_t* rgb555, uint32_t* xrgb, size_t count);

enum crt_mask { crt_mask_off, crt_mask_aperture_grille, crt_mask_shadow, crt_mask_slot };

// The level the unlit phosphors of a mask are dimmed to, 255 (strength 0)
// down to 85 (strength 100).
int mask_dim_level(int strength);
// Opaque ARGB8888 texels of a width x height mask, one per output pixel,
// drawn with colour modulation.
void fill_mask_texels(uint32_t* texels, int width, int height, int mask, int strength);
// The scanline overlay: 1 x (2 x picture height), clear and opaque black rows
// in turn.
void fill_scanline_texels(uint32_t* texels, int picture_height);
// Alpha modulation of the scanline overlay for a darkening in percent.
int scanline_alpha(int scanlines);
