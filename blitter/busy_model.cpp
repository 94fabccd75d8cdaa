#include "blitter/busy_model.h"

#include <algorithm>

namespace {

// Pieces of 32 from the start of a length, the last holding the rest (1-32);
// a piece counts 1, or 2 when its length plus the offset exceeds 32.
uint32_t span_count(uint32_t length, uint32_t offset)
{
    const uint32_t full = length / 32, rest = length % 32;
    const uint32_t per_full = 32 + offset > 32 ? 2 : 1;
    return full * per_full + (rest ? (rest + offset > 32 ? 2 : 1) : 0);
}

// Each row piece of h adds spans, or twice as many when it straddles a
// 32-row boundary at offset.
uint32_t row_spans(uint32_t h, uint32_t offset, uint32_t spans)
{
    const uint32_t full = h / 32, rest = h % 32;
    const uint32_t per_full = 32 + offset > 32 ? 2 : 1;
    return full * per_full * spans + (rest ? (rest + offset > 32 ? 2 : 1) * spans : 0);
}

}  // namespace

void busy_add_upload(blit_busy_estimate& e, uint32_t width, uint32_t height)
{
    e.cheap_count = 0;
    const uint32_t v = 16 + 2 * width * height;  // the command's bytes, 32-bit
    e.ns += 4 * (uint64_t(v & ~3u) + (v >> 2));
}

void busy_add_cheap(blit_busy_estimate& e, uint16_t weight)
{
    e.cheap_count = uint16_t(e.cheap_count + weight);
    if (e.cheap_count >= 64) {
        e.cheap_count = uint16_t(e.cheap_count - 64);
        e.ns += 700;
    }
}

void busy_add_draw(blit_busy_estimate& e, const uint16_t (&w)[10], const clip_rect& clip)
{
    const int32_t x0 = w[4], y0 = w[5];
    const int32_t x1 = uint16_t(w[4] + (w[6] & 0x1FFF));
    const int32_t y1 = uint16_t(w[5] + (w[7] & 0xFFF));
    if (!(x0 <= clip.max_x && x1 >= clip.min_x && y0 <= clip.max_y && y1 >= clip.min_y)) {
        busy_add_cheap(e, 20);
        return;
    }
    e.cheap_count = 0;
    const int32_t left = std::max(x0, clip.min_x), right = std::min(x1, clip.max_x);
    const int32_t top = std::max(y0, clip.min_y), bottom = std::min(y1, clip.max_y);
    const uint32_t width = uint16_t(uint32_t(right) - uint32_t(left) + 1);
    const uint32_t height = uint16_t(uint32_t(bottom) - uint32_t(top) + 1);

    const uint32_t source = uint16_t(row_spans(height, w[3] & 31u, span_count(width, w[2] & 31u)));
    const uint32_t dest = uint16_t(row_spans(height, uint32_t(top) & 31u, span_count(width, uint32_t(left) & 31u)));
    const uint32_t groups = uint16_t(uint32_t(right) - (uint32_t(left) & ~3u) + (~uint32_t(right) & 3u) + 1);
    const uint32_t cost = 13u * (12u + 6u * source + 31u * dest + groups * height / 2u + width * height / 4u);
    e.ns += cost;
}

uint64_t busy_total_ns(uint64_t n) { return n + n / 63600 * 2160; }
