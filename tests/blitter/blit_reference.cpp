/*
 * Draws a rectangle pixel by pixel with plain arithmetic, using neither the blend tables nor the
 * kernels. reference_for_entry turns a kernel entry number into the modes and flags of a ref_draw;
 * position, size, tint and alphas are not set there. reference_draw then clips, picks each source
 * pixel and skips transparent ones, and pixel_result tints, blends and packs the colour.
 */
#include "blit_reference.h"

#include <algorithm>

namespace {

// The blend formulas on channel values.
int ref_mul(int a, int b) { return std::min(31, a * b / 31); }
int ref_inv(int a, int b) { return std::min(31, b * (31 - a) / 31); }

int channel(uint32_t p, int shift) { return int((p >> shift) & 31); }

// `source` picks the value being scaled, s or d; the mode picks the factor: alpha, s or d for 0-2,
// their inverses for 4-6, none for 3.
int term(int mode, int s, int d, int alpha, bool source)
{
    const int x = source ? s : d;
    if (mode == 7)
        mode = 3;
    switch (mode) {
    case 0: return ref_mul(alpha, x);
    case 1: return ref_mul(s, x);
    case 2: return ref_mul(d, x);
    case 3: return x;
    case 4: return ref_inv(alpha, x);
    case 5: return ref_inv(s, x);
    default: return ref_inv(d, x);
    }
}

uint32_t pixel_result(const ref_draw& p, uint32_t s, uint32_t d)
{
    const int shifts[3] = {19, 11, 3};  // red, green, blue
    const int tint_of[3] = {p.tint[2] & 63, p.tint[1] & 63, p.tint[0] & 63};
    const uint32_t flag = p.transparent ? 0x20000000u : (s & 0x20000000u);
    // A copy keeps every bit of the source pixel, while the other kinds rebuild it from the flag
    // and three five-bit channels.
    if (p.kind == ref_kind::copy)
        return s;
    int ts[3], dc[3];
    for (int c = 0; c < 3; ++c) {
        ts[c] = channel(s, shifts[c]);
        dc[c] = channel(d, shifts[c]);
        // Tinting comes first, so modes that use the source as a factor see the tinted value.
        if (p.kind == ref_kind::tint_copy || p.tinted)
            ts[c] = ref_mul(ts[c], tint_of[c]);
    }
    uint32_t out = flag;
    for (int c = 0; c < 3; ++c) {
        int value = ts[c];
        if (p.kind == ref_kind::blend) {
            const int dst_mode = p.dst_mode == 7 ? 3 : p.dst_mode;
            const int sc = dst_mode == 2 ? 0 : c;  // destination mode 2: red's source term
            // The index sc applies to the destination factor too, so source modes 2 and 6 also use
            // red's destination here.
            const int source_term = term(p.src_mode, ts[sc], dc[sc], p.src_alpha & 31, true);
            const int dest_term = term(dst_mode, ts[c], dc[c], p.dst_alpha & 31, false);
            value = std::min(31, source_term + dest_term);
        }
        out |= uint32_t(value) << shifts[c];
    }
    return out;
}

}  // namespace

void reference_draw(pixel_bitmap& dst, const clip_rect& clip, const uint32_t* src, const ref_draw& p)
{
    const uint32_t src_x = p.src_x & 0x1FFF, src_y = p.src_y & 0xFFF;
    const uint32_t width = std::min<uint32_t>(p.width, 8192);
    const uint32_t height = std::min<uint32_t>(p.height, 4096);
    // A draw that crosses the right edge of the source is dropped whole: from column 8000, width
    // 192 draws and 193 does not.
    if (src_x + width > 8192)
        return;
    for (uint32_t i = 0; i < height; ++i) {
        const int64_t y = int64_t(p.dst_y) + i;
        if (y < clip.min_y || y > clip.max_y || y < 0 || y >= dst.height)
            continue;
        // Rows wrap from 4095 to 0, unlike columns, which the width test above keeps in range.
        const uint32_t row = (p.flip_y ? src_y + height - 1 - i : src_y + i) % 4096;
        for (uint32_t j = 0; j < width; ++j) {
            const int64_t x = int64_t(p.dst_x) + j;
            if (x < clip.min_x || x > clip.max_x || x < 0 || x >= dst.width)
                continue;
            const uint32_t col = p.flip_x ? src_x + width - 1 - j : src_x + j;
            const uint32_t s = src[size_t(row) * 8192 + col];
            if (p.transparent && !(s & 0x20000000u))
                continue;
            uint32_t& d = dst.pixels[size_t(y) * size_t(dst.pitch) + size_t(x)];
            d = pixel_result(p, s, d);
        }
    }
}

ref_draw reference_for_entry(int entry)
{
    ref_draw p;
    p.kind = ref_kind::blend;
    p.tinted = (entry & 256) != 0;
    // This bit is inverted: clear means flipped. Entry 469 = 256 + 128 + 64 + 2 * 8 + 5 is tinted,
    // unflipped, transparent, destination mode 2, source mode 5.
    p.flip_x = (entry & 128) == 0;
    p.transparent = (entry & 64) != 0;
    p.dst_mode = (entry >> 3) & 7;
    p.src_mode = entry & 7;
    return p;
}
