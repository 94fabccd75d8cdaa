// A slow reference for every draw kernel, written pixel by pixel from the
// formulas: no tables, no row pointers, no fast paths.
#pragma once

#include <cstdint>

#include "blitter/pixel_bitmap.h"

enum class ref_kind { copy, tint_copy, blend };

struct ref_draw {
    ref_kind kind = ref_kind::copy;
    bool tinted = false;  // blend kind only: the tint step before the terms
    bool flip_x = false;
    bool transparent = false;
    int src_mode = 0;
    int dst_mode = 0;
    uint32_t src_x = 0;
    uint32_t src_y = 0;
    int32_t dst_x = 0;
    int32_t dst_y = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t flip_y = 0;
    uint8_t src_alpha = 0;
    uint8_t dst_alpha = 0;
    uint8_t tint[3] = {32, 32, 32};  // blue, green, red
};

// The draw of one of the 520 kernels; writes only inside clip and dst.
void reference_draw(pixel_bitmap& dst, const clip_rect& clip, const uint32_t* src, const ref_draw& draw);

// The reference description of table entry `entry` with the given geometry.
ref_draw reference_for_entry(int entry);
