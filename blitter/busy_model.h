// The blitter's busy-time model: how many nanoseconds the hardware would
// spend on a list, worked out while the list is copied.
#pragma once

#include <cstdint>

#include "blitter/pixel_bitmap.h"

struct blit_busy_estimate {
    uint64_t ns = 0;           // running total of the list
    uint16_t cheap_count = 0;  // carried from list to list
};

// An upload of width x height pixels; resets the cheap-command count.
void busy_add_upload(blit_busy_estimate& e, uint32_t width, uint32_t height);
// Clip commands and invisible draws are cheap: every 64 weight units cost
// 700 ns.
void busy_add_cheap(blit_busy_estimate& e, uint16_t weight);
// A draw command (its ten words) against the clip rectangle in force. The
// model reads the destination position unsigned, so negative positions
// count as far right of or below the window.
void busy_add_draw(blit_busy_estimate& e, const uint16_t (&words)[10], const clip_rect& clip);
// The list's total with the per-63,600 ns overhead.
uint64_t busy_total_ns(uint64_t n);
