/*
 * Turns one ten-word draw command into a kernel call on video memory. ep1c12_draw_command fetches
 * the words through list_ram, blit_decode_draw unpacks them into a blit_cmd_draw, and blit_draw
 * passes the fields to the routine that blit_choose_routine picks. Source and destination are the
 * same bitmap, and the clip is whatever the list walk last left in the device.
 */
#include "blitter/draw_command.h"

#include "blitter/ep1c12_device.h"
#include "core/bus_word.h"

// Sizes are stored less one, so 0x013F in w[6] decodes to a width of 320 and no command is empty.
// Alphas keep the top five bits of their byte and tints the top six, so a tint byte of 0x80
// becomes the neutral 32.
blit_cmd_draw blit_decode_draw(const uint16_t (&w)[BLIT_DRAW_WORDS])
{
    blit_cmd_draw cmd;
    cmd.flip_x = (w[0] >> 11) & 1;
    cmd.flip_y = (w[0] >> 10) & 1;
    cmd.blend = (w[0] >> 9) & 1;
    cmd.transparent = (w[0] >> 8) & 1;
    cmd.src_blend_mode = (w[0] >> 4) & 7;
    cmd.dst_blend_mode = w[0] & 7;
    cmd.src_alpha = uint8_t(w[1] >> 11);
    cmd.dst_alpha = uint8_t((w[1] & 0xFF) >> 3);
    cmd.src_x = w[2] & 0x1FFFu;
    cmd.src_y = w[3] & 0xFFFu;
    cmd.dst_x = int16_t(w[4]);
    cmd.dst_y = int16_t(w[5]);
    cmd.width = (w[6] & 0x1FFFu) + 1;
    cmd.height = (w[7] & 0xFFFu) + 1;
    cmd.tint[0] = uint8_t((w[9] & 0xFF) >> 2);
    cmd.tint[1] = uint8_t(w[9] >> 10);
    cmd.tint[2] = uint8_t((w[8] & 0xFF) >> 2);
    return cmd;
}

blit_draw_routine blit_choose_routine(const blit_cmd_draw& cmd)
{
    const bool tinted = !(cmd.tint[0] == 32 && cmd.tint[1] == 32 && cmd.tint[2] == 32);
    const bool copies_source =
        cmd.src_blend_mode == 0 && cmd.src_alpha == 31 && cmd.dst_blend_mode == 4 && cmd.dst_alpha == 31;
    blit_draw_routine routine;
    if (cmd.blend && !copies_source) {
        routine.kernel = blit_kernel_table[size_t(
            blit_kernel_entry(tinted, cmd.flip_x, cmd.transparent, cmd.src_blend_mode, cmd.dst_blend_mode))];
    } else if (tinted) {
        routine.kernel = cmd.transparent ? (cmd.flip_x ? blit_tint_transparent_flip_x : blit_tint_transparent)
                                         : (cmd.flip_x ? blit_tint_opaque_flip_x : blit_tint_opaque);
    } else {
        routine.copy = cmd.transparent ? (cmd.flip_x ? blit_copy_transparent_flip_x : blit_copy_transparent)
                                       : (cmd.flip_x ? blit_copy_opaque_flip_x : blit_copy_opaque);
    }
    return routine;
}

void blit_draw(pixel_bitmap& vram, const clip_rect& clip, const blit_cmd_draw& cmd)
{
    const blit_draw_routine routine = blit_choose_routine(cmd);
    if (routine.copy)
        routine.copy(&vram, &clip, vram.pixels, cmd.src_x, cmd.src_y, cmd.dst_x, cmd.dst_y, cmd.width, cmd.height,
                     cmd.flip_y);
    else
        routine.kernel(&vram, &clip, vram.pixels, cmd.src_x, cmd.src_y, cmd.dst_x, cmd.dst_y, cmd.width, cmd.height,
                       cmd.flip_y, cmd.src_alpha, cmd.dst_alpha, cmd.tint);
}

void ep1c12_draw_command(ep1c12_device& device, uint32_t& position)
{
    uint16_t words[BLIT_DRAW_WORDS];
    // Each word's address is masked separately: with a mask of 0xFFFFFF, a command at 0xFFFFF8
    // takes words 0-3 there and words 4-9 from address 0 on.
    for (int k = 0; k < BLIT_DRAW_WORDS; ++k)
        words[k] = bus_read16(device.list_ram, uint32_t((position + 2 * uint32_t(k)) & device.ram_mask));
    position += BLIT_DRAW_BYTES;
    blit_draw(*device.vram, device.clip, blit_decode_draw(words));
}
