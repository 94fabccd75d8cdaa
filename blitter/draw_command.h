// The draw command (list opcode 0x1000, ten 16-bit words): decoding and the
// choice of the kernel that draws it.
#pragma once

#include <cstdint>

#include "blitter/blit_kernel.h"
#include "blitter/pixel_bitmap.h"

struct ep1c12_device;

inline constexpr uint32_t BLIT_DRAW_BYTES = 20;
inline constexpr int BLIT_DRAW_WORDS = 10;

struct blit_cmd_draw {
    uint8_t flip_x = 0;
    uint8_t flip_y = 0;
    uint8_t blend = 0;
    uint8_t transparent = 0;
    uint8_t src_blend_mode = 0;  // 0-7
    uint8_t dst_blend_mode = 0;  // 0-7
    uint8_t src_alpha = 0;       // 0-31
    uint8_t dst_alpha = 0;       // 0-31
    uint32_t src_x = 0;          // 0-8191
    uint32_t src_y = 0;          // 0-4095
    int32_t dst_x = 0;           // signed 16-bit
    int32_t dst_y = 0;
    uint32_t width = 0;    // 1-8192
    uint32_t height = 0;   // 1-4096
    uint8_t tint[3] = {};  // blue, green, red, 0-63 each; 32 is neutral
};

blit_cmd_draw blit_decode_draw(const uint16_t (&words)[BLIT_DRAW_WORDS]);

// Exactly one of the two is set: a plain copy, or a tinted copy or table
// entry (all of which take the full argument list).
struct blit_draw_routine {
    blit_copy_fn copy = nullptr;
    blit_kernel_fn kernel = nullptr;
};

// A command is plain when its blend bit is clear or its blend reproduces the
// source (source mode 0 with alpha 31, destination mode 4 with alpha 31);
// plain commands go to the copies, tinted unless the tint is (32, 32, 32).
blit_draw_routine blit_choose_routine(const blit_cmd_draw& cmd);

// Draws the command within video memory (source and destination) and clip.
void blit_draw(pixel_bitmap& vram, const clip_rect& clip, const blit_cmd_draw& cmd);

// Reads the command at position from the device's list memory, advances
// position by 20 (32-bit, unmasked) and draws it within the device's clip.
void ep1c12_draw_command(ep1c12_device& device, uint32_t& position);
