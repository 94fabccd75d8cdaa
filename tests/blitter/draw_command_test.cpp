// Decoding of the 0x1000 draw command from list memory and the choice of
// the routine that draws it.
#include <gtest/gtest.h>

#include <vector>

#include "blitter/draw_command.h"
#include "blitter/ep1c12_device.h"
#include "core/bus_word.h"
#include "vram_fixture.h"

namespace {

using words = std::array<uint16_t, BLIT_DRAW_WORDS>;

// The array index is the command's word number, so a test spells a command in the order list
// memory holds it.
blit_cmd_draw decode(const words& w)
{
    uint16_t raw[BLIT_DRAW_WORDS];
    std::copy(w.begin(), w.end(), raw);
    return blit_decode_draw(raw);
}

// A tint channel of 32 counts as neutral: the table below expects a plain copy when all three hold
// 32 and a tint routine as soon as blue is 33. Red sits in word 8; green and blue share word 9.
constexpr uint16_t NEUTRAL_RED = 32 << 2;
constexpr uint16_t NEUTRAL_GREEN_BLUE = (32 << 10) | (32 << 2);

TEST(DrawCommand, DecodesEveryField)
{
    // Bits outside a field must not leak into it: 0xFFFF gives a src_x of 0x1FFF and a src_y of
    // 0xFFF. The destination is signed, so the same word is -1 there. Sizes are stored less one,
    // so 0x1FFF means 8192. In 0xB0A8 the top five bits are 22 and bits 3 to 7 are 21.
    const blit_cmd_draw c = decode({0x1F75, 0xB0A8, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 0x1FFF, 0xFFF, 0xFF00 | (17 << 2),
                                    (40 << 10) | 0x300 | (5 << 2)});
    EXPECT_EQ(c.flip_x, 1);
    EXPECT_EQ(c.flip_y, 1);
    EXPECT_EQ(c.blend, 1);
    EXPECT_EQ(c.transparent, 1);
    EXPECT_EQ(c.src_blend_mode, 7);
    EXPECT_EQ(c.dst_blend_mode, 5);
    EXPECT_EQ(c.src_alpha, 22);
    EXPECT_EQ(c.dst_alpha, 21);
    EXPECT_EQ(c.src_x, 0x1FFFu);
    EXPECT_EQ(c.src_y, 0xFFFu);
    EXPECT_EQ(c.dst_x, -1);
    EXPECT_EQ(c.dst_y, -32768);
    EXPECT_EQ(c.width, 8192u);
    EXPECT_EQ(c.height, 4096u);
    EXPECT_EQ(c.tint[2], 17);
    EXPECT_EQ(c.tint[1], 40);
    EXPECT_EQ(c.tint[0], 5);
}

TEST(DrawCommand, ChoosesTheRoutineOfTheSelectionTable)
{
    // Each row sets exactly one of copy and kernel; the other must come back null, since that is
    // how a caller tells the two signatures apart.
    struct row {
        const char* what;
        uint16_t w0, w1, w8, w9;
        blit_copy_fn copy;
        blit_kernel_fn kernel;
    };
    // With both alphas at 31, source mode 0 and destination mode 4, a blend gives the same pixels
    // as a copy and must be reduced to one. A dst_alpha of 30 is enough to need the blend kernel
    // again.
    const uint16_t full_alphas = (31 << 11) | (31 << 3);
    // Within a block of 64, a table index is the destination mode times 8 plus the source mode,
    // and draws without flip-x add 128. Entry 469 is 256 + 128 + 64 + 2 * 8 + 5, where 256 and 64
    // together stand for tinted and transparent.
    const row cases[] = {
        {"no blend, neutral, transparent", 0x1100, 0, NEUTRAL_RED, NEUTRAL_GREEN_BLUE, blit_copy_transparent, nullptr},
        {"no blend, neutral, transparent, flip-x", 0x1900, 0, NEUTRAL_RED, NEUTRAL_GREEN_BLUE,
         blit_copy_transparent_flip_x, nullptr},
        {"no blend, neutral, opaque", 0x1000, 0, NEUTRAL_RED, NEUTRAL_GREEN_BLUE, blit_copy_opaque, nullptr},
        {"no blend with modes and alphas", 0x1877, 0xFFFF, NEUTRAL_RED, NEUTRAL_GREEN_BLUE, blit_copy_opaque_flip_x,
         nullptr},
        {"no blend, blue 33", 0x1100, 0, NEUTRAL_RED, (32 << 10) | (33 << 2), nullptr, blit_tint_transparent},
        {"no blend, tinted, flip-x", 0x1900, 0, 0, 0, nullptr, blit_tint_transparent_flip_x},
        {"no blend, tinted, opaque", 0x1000, 0, 0, NEUTRAL_GREEN_BLUE, nullptr, blit_tint_opaque},
        {"blend equal to a copy", 0x1204, full_alphas, NEUTRAL_RED, NEUTRAL_GREEN_BLUE, blit_copy_opaque, nullptr},
        {"tinted blend equal to a copy", 0x1A04, full_alphas, 0, 0, nullptr, blit_tint_opaque_flip_x},
        {"blend with dst_alpha 30", 0x1204, (31 << 11) | (30 << 3), NEUTRAL_RED, NEUTRAL_GREEN_BLUE, nullptr,
         blit_kernel_table[128 + 32]},
        {"blend, tinted, transparent, s5 d2", 0x1352, 0, 0, NEUTRAL_GREEN_BLUE, nullptr, blit_kernel_table[469]},
        {"blend, flip-x, s7 d7", 0x1A77, 0, NEUTRAL_RED, NEUTRAL_GREEN_BLUE, nullptr, blit_kernel_table[63]},
    };
    for (const row& c : cases) {
        const blit_draw_routine r = blit_choose_routine(decode({c.w0, c.w1, 0, 0, 0, 0, 0, 0, c.w8, c.w9}));
        EXPECT_EQ(r.copy, c.copy) << c.what;
        EXPECT_EQ(r.kernel, c.kernel) << c.what;
    }
}

// A command ten bytes before the end of the 16 MB list memory reads its
// last five words from the start and advances by exactly 20.
TEST(DrawCommand, StraddlesTheEndOfListMemory)
{
    std::vector<uint16_t> list(0x1000000 / 2);
    ep1c12_device device;
    device.list_ram = list.data();
    device.ram_mask = 0xFFFFFF;
    device.vram = std::make_unique<pixel_bitmap>(8192, 4096);
    pixel_bitmap& vram = *device.vram;
    device.clip = {0, 8191, 0, 4095};

    const uint32_t start = 0xFFFFF6;
    const words w = {0x1000, 0, 8190, 4095, 3, 7, 1, 0, NEUTRAL_RED, NEUTRAL_GREEN_BLUE};
    // Each word's address is masked on its own, so words 0 to 4 fill the last ten bytes and word
    // 5, the destination row, lands at address 0.
    for (int k = 0; k < BLIT_DRAW_WORDS; ++k)
        bus_write16(list.data(), uint32_t((start + 2 * uint32_t(k)) & device.ram_mask), w[size_t(k)]);
    EXPECT_EQ(bus_read16(list.data(), 0), w[5]);

    vram_at(vram, 8190, 4095) = PIXEL_OPAQUE | 8;
    vram_at(vram, 8191, 4095) = PIXEL_OPAQUE | 16;
    uint32_t position = start;
    ep1c12_draw_command(device, position);

    // The position is expected past the end of memory, not wrapped: the mask belongs to the reads.
    EXPECT_EQ(position, start + 20);
    EXPECT_EQ(vram_at(vram, 3, 7), PIXEL_OPAQUE | 8u);
    EXPECT_EQ(vram_at(vram, 4, 7), PIXEL_OPAQUE | 16u);
    EXPECT_EQ(vram_at(vram, 5, 7), 0u);
}

}  // namespace
