// Draw kernels: each carries out one decoded draw command, copying a
// rectangle of video memory (source rows stride 8192, 4096 rows, wrapping)
// into the destination bitmap within the clip window.
//
//   blit_copy_*   plain copies (no blend tables)
//   blit_tint_*   tinted copies: each channel scaled by its tint byte
//   blit_kernel_table[512]: blended draws, entry
//     (tinted ? 256 : 0) + (flip_x ? 0 : 128) + (transparent ? 64 : 0)
//     + 8 * dst_blend_mode + src_blend_mode; mode 7 runs as mode 3.
//
// Every kernel masks its inputs once on entry (src_x to 13 bits, src_y to 12,
// width up to 8192, height up to 4096, alphas to 5 bits, tints to 6) and
// writes only pixels inside both the clip window and the destination bitmap.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "blitter/pixel_bitmap.h"

using blit_copy_fn = void (*)(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                              uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                              uint8_t flip_y);

// tint: three bytes blue, green, red (0-63; 32 leaves a channel unchanged).
using blit_kernel_fn = void (*)(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                                uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                                uint8_t flip_y, uint8_t src_alpha, uint8_t dst_alpha, const uint8_t* tint);

void blit_copy_transparent(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                           uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                           uint8_t flip_y);
void blit_copy_transparent_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                                  uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                                  uint8_t flip_y);
void blit_copy_opaque(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                      int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y);
void blit_copy_opaque_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                             uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                             uint8_t flip_y);

void blit_tint_transparent(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                           uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                           uint8_t flip_y, uint8_t src_alpha, uint8_t dst_alpha, const uint8_t* tint);
void blit_tint_transparent_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                                  uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                                  uint8_t flip_y, uint8_t src_alpha, uint8_t dst_alpha, const uint8_t* tint);
void blit_tint_opaque(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                      int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y, uint8_t src_alpha,
                      uint8_t dst_alpha, const uint8_t* tint);
void blit_tint_opaque_flip_x(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x,
                             uint32_t src_y, int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height,
                             uint8_t flip_y, uint8_t src_alpha, uint8_t dst_alpha, const uint8_t* tint);

inline constexpr int BLIT_KERNEL_COUNT = 512;

extern const std::array<blit_kernel_fn, BLIT_KERNEL_COUNT> blit_kernel_table;

constexpr int blit_kernel_entry(bool tinted, bool flip_x, bool transparent, int src_blend_mode, int dst_blend_mode)
{
    return (tinted ? 256 : 0) + (flip_x ? 0 : 128) + (transparent ? 64 : 0) + 8 * (dst_blend_mode & 7)
           + (src_blend_mode & 7);
}

// The name of the kernel an entry holds, such as
// "blit_kernel_tint_transparent_flip_x_s3_d0" (mode 7 entries name their
// mode-3 kernel).
std::string blit_kernel_name(int entry);
