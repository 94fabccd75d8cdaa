// The eight copy kernels: plain copies of the source word and copies with
// every channel scaled by its tint byte.
#include <cstring>

#include "blitter/blit_frame.h"
#include "blitter/blit_kernel.h"

namespace {

// Distance in pixels from s to d, for overlap tests within video memory.
ptrdiff_t pixel_distance(const uint32_t* from, const uint32_t* to)
{
    // Subtracting addresses as integers also works when the two pointers belong to different
    // arrays, where pointer subtraction is undefined. The unsigned difference wraps when d lies
    // below s, and the signed cast turns it back into a negative distance.
    return ptrdiff_t(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) / ptrdiff_t(sizeof(uint32_t));
}

// An opaque forward row in blocks wherever blocks give the pixel walk's
// result: a destination at or before the source, or past its end, is a plain
// move; one starting k >= 4 pixels after the source repeats the first k
// pixels, which copying k pixels at a time reproduces; k = 1 to 3 walks
// pixel by pixel.
void copy_row_forward(uint32_t* d, const uint32_t* s, int32_t n)
{
    const ptrdiff_t lead = pixel_distance(s, d);
    // With d at or below s, a forward walk reads each source pixel before overwriting it, so
    // memmove gives the same pixels. From lead = n on, the spans don't meet.
    if (lead <= 0 || lead >= n) {
        std::memmove(d, s, size_t(n) * sizeof(uint32_t));
    } else if (lead >= 4) {
        // Each block is at most lead pixels long, so memcpy's two ranges never overlap, and a
        // later block reads what the one before it wrote. With lead 4 and n 10 the blocks are 4, 4
        // and 2 pixels, and d[8] and d[9] end up holding the original s[0] and s[1].
        for (ptrdiff_t j = 0; j < n; j += lead)
            std::memcpy(d + j, s + j, size_t(std::min<ptrdiff_t>(lead, n - j)) * sizeof(uint32_t));
    } else {
        // The order matters here: with lead 1, each read returns the pixel just written, so s[0]
        // spreads over the whole row.
        for (int32_t j = 0; j < n; ++j)
            d[j] = s[j];
    }
}

// The __restrict qualifiers promise that the n pixels from d and the n pixels ending at s share no
// memory. The caller must check this first, as an overlap would be undefined behaviour.
void reverse_disjoint(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j)
        d[j] = s[-j];
}

// An opaque mirrored row (s is the rightmost source pixel): disjoint spans
// reverse in one sweep; overlapping ones walk pixel by pixel.
void copy_row_reverse(uint32_t* d, const uint32_t* s, int32_t n)
{
    const uint32_t* s_first = s - (n - 1);
    // Disjoint means that the destination ends before the leftmost source pixel or starts after
    // the rightmost one, which is s itself.
    if (d + n <= s_first || s < d) {
        reverse_disjoint(d, s, n);
    } else {
        // From the middle on, the walk can read pixels it has already replaced, and that result
        // has to be kept. A row A B C D mirrored onto itself becomes D C C D, not D C B A.
        for (int32_t j = 0; j < n; ++j)
            d[j] = s[-j];
    }
}

// Pixel step of the plain transparent copy: the whole word passes through, including bits outside
// the channels and the flag.
struct source_word {
    uint32_t operator()(uint32_t s, uint32_t) const { return s; }
};

// Pixel step of the tinted copies, which ignores the destination. The word is rebuilt from its
// three channels and the flag, so other source bits are lost, unlike in a plain copy.
template <bool Transparent>
struct tinted_word {
    blit_tint_lut lut;
    uint32_t operator()(uint32_t s, uint32_t) const
    {
        // A transparent draw can set the flag unconditionally, because blit_pixel_row throws this
        // result away where the source lacks it. An opaque draw writes every pixel and so must
        // carry the source's flag over.
        const uint32_t flag = Transparent ? PIXEL_OPAQUE : (s & PIXEL_OPAQUE);
        return pixel_from_channels(lut.red[pixel_red(s)], lut.green[pixel_green(s)], lut.blue[pixel_blue(s)]) | flag;
    }
};

template <bool FlipX>
void copy_transparent(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                      int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y)
{
    blit_frame<FlipX>(
        dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y,
        [](uint32_t* d, const uint32_t* s, int32_t n) { blit_pixel_row<FlipX, true>(d, s, n, source_word{}); });
}

template <bool FlipX>
void copy_opaque(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                 int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y)
{
    // Both row functions take s as blit_frame hands it over: the leftmost source pixel of the
    // clipped row, or the rightmost with FlipX.
    blit_frame<FlipX>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y,
                      FlipX ? copy_row_reverse : copy_row_forward);
}

template <bool FlipX, bool Transparent>
void tint_copy(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
               int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y, const uint8_t* tint)
{
    // The lookup is built before any clipping, so tint must point to three readable bytes even if
    // nothing gets drawn. The row lambda holds it by reference, which is enough because blit_frame
    // runs all rows before returning.
    const tinted_word<Transparent> pixel{blit_make_tint_lut(tint)};
    blit_frame<FlipX>(
        dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y,
        [&pixel](uint32_t* d, const uint32_t* s, int32_t n) { blit_pixel_row<FlipX, Transparent>(d, s, n, pixel); });
}

}  // namespace

void blit_copy_transparent(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                           uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                           uint8_t flip_y)
{
    copy_transparent<false>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y);
}

void blit_copy_transparent_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                                  uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                                  uint8_t flip_y)
{
    copy_transparent<true>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y);
}

void blit_copy_opaque(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                      int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y)
{
    copy_opaque<false>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y);
}

void blit_copy_opaque_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                             uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                             uint8_t flip_y)
{
    copy_opaque<true>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y);
}

// The two unnamed parameters are the source and destination alphas. Tinted copies don't blend and
// ignore them, but keep them so that the signature matches blit_kernel_fn.
void blit_tint_transparent(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                           uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                           uint8_t flip_y, uint8_t, uint8_t, const uint8_t* tint)
{
    tint_copy<false, true>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y, tint);
}

void blit_tint_transparent_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                                  uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                                  uint8_t flip_y, uint8_t, uint8_t, const uint8_t* tint)
{
    tint_copy<true, true>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y, tint);
}

void blit_tint_opaque(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                      int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y, uint8_t, uint8_t,
                      const uint8_t* tint)
{
    tint_copy<false, false>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y, tint);
}

void blit_tint_opaque_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                             uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                             uint8_t flip_y, uint8_t, uint8_t, const uint8_t* tint)
{
    tint_copy<true, false>(dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y, tint);
}
