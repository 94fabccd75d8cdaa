// The blend tables' stated values and the worked blends, each drawn as one
// pixel through the table entry of its modes.
#include <gtest/gtest.h>

#include "blitter/blend_tables.h"
#include "blitter/blit_kernel.h"

namespace {

// Each row has 64 columns, so b can be a six-bit tint as well as a five-bit channel or alpha
// value.
int mul(int a, int b) { return blend_mul_table[size_t(a * 64 + b)]; }
int inv(int a, int b) { return blend_inv_table[size_t(a * 64 + b)]; }

TEST(BlendTables, HoldTheStatedValues)
{
    // Products are divided by 31 and rounded down: 16 * 16 / 31 is 8, and the inverse 16 * (31 -
    // 16) / 31 is 7.
    EXPECT_EQ(mul(16, 16), 8);
    EXPECT_EQ(inv(16, 16), 7);
    EXPECT_EQ(mul(1, 30), 0);
    EXPECT_EQ(mul(1, 31), 1);
    EXPECT_EQ(blend_add_table[31 * 32 + 31], 31);
    EXPECT_EQ(blend_add_table[20 * 32 + 5], 25);
    // 16 * 63 / 31 is 32, one above the largest channel value.
    EXPECT_EQ(mul(16, 63), 31);  // tint columns clamp
    for (int c = 0; c < 32; ++c) {
        // Column 32 is the neutral tint: c * 32 / 31 rounds down to c below 31, and 31 gives 32,
        // which clamps to 31.
        EXPECT_EQ(mul(c, 32), c) << c;
        EXPECT_EQ(mul(31, c), c) << c;
        EXPECT_EQ(mul(0, c), 0) << c;
        EXPECT_EQ(inv(0, c), c) << c;
        EXPECT_EQ(inv(31, c), 0) << c;
    }
}

// Takes five-bit values and places each in the upper five bits of its byte, leaving the low three
// bits clear.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 19) | (g << 11) | (b << 3); }

struct blend_case {
    const char* what;
    bool tinted;
    int src_mode, dst_mode;
    uint8_t src_alpha, dst_alpha;
    uint8_t tint[3];  // blue, green, red
    uint32_t source, destination, result;
};

// Source 20/10/31 over 5/6/7 with tint red 16, green 32, blue 63.
constexpr uint32_t S = PIXEL_OPAQUE | (20u << 19) | (10u << 11) | (31u << 3);
// Carries no opaque flag, so a flag in a result cannot have come from the destination.
constexpr uint32_t D = (5u << 19) | (6u << 11) | (7u << 3);

// In the first case the tint turns source 20/10/31 into 10/10/31. Alpha 16 scales that to 5/5/16,
// inverse alpha 16 scales destination 5/6/7 to 2/2/3, and the sums are 7/7/19. In the second,
// red's source term 5 serves all channels and the destination times itself gives 0/1/1, hence
// 5/6/6.
TEST(BlendKernels, WorkedExamples)
{
    // clang-format off
    const blend_case cases[] = {
        {"tinted alpha over inverse alpha", true, 0, 4, 16, 16, {63, 32, 16}, S, D,
         PIXEL_OPAQUE | rgb(7, 7, 19)},
        {"tinted destination mode 2 takes red's source term", true, 0, 2, 16, 0, {63, 32, 16}, S,
         D, PIXEL_OPAQUE | rgb(5, 6, 6)},
        {"tinted saturating add", true, 3, 3, 0, 0, {63, 32, 16}, S, D,
         PIXEL_OPAQUE | rgb(15, 16, 31)},
        {"tinted modes 5 and 1", true, 5, 1, 0, 0, {63, 32, 16}, S, D, PIXEL_OPAQUE | rgb(7, 7, 7)},
        {"add saturates", false, 3, 3, 0, 0, {32, 32, 32}, PIXEL_OPAQUE | rgb(20, 0, 0),
         rgb(20, 0, 0), PIXEL_OPAQUE | rgb(31, 0, 0)},
        {"full alpha over zero inverse alpha is the source", false, 0, 4, 31, 31, {32, 32, 32}, S,
         D, S},
        {"destination mode 2 uses red for all channels", false, 3, 2, 0, 0, {32, 32, 32},
         PIXEL_OPAQUE | rgb(8, 20, 31), 0, PIXEL_OPAQUE | rgb(8, 8, 8)},
        {"tint 63 saturates, tint 0 blacks out", true, 3, 3, 0, 0, {0, 63, 32},
         PIXEL_OPAQUE | rgb(31, 16, 16), 0, PIXEL_OPAQUE | rgb(31, 31, 0)},
        {"tinted destination mode 2 from a red source", true, 3, 2, 0, 0, {0, 0, 32},
         PIXEL_OPAQUE | rgb(31, 0, 0), 0, PIXEL_OPAQUE | rgb(31, 31, 31)},
        {"opaque kernel keeps a missing flag clear", false, 3, 3, 0, 0, {32, 32, 32},
         rgb(1, 2, 3), rgb(1, 1, 1), rgb(2, 3, 4)},
    };
    // clang-format on
    static pixel_bitmap bitmap(8192, 2);  // source rows 0-1 of the same stride
    const clip_rect whole{0, 8191, 0, 1};
    for (const blend_case& c : cases) {
        // Source and destination share one bitmap, so they sit in different rows. Both are written
        // again for each case because the draw before replaced the destination.
        bitmap.pixels[0] = c.source;
        bitmap.pixels[8192 + 5] = c.destination;
        const int entry = blit_kernel_entry(c.tinted, false, false, c.src_mode, c.dst_mode);
        blit_kernel_table[size_t(entry)](&bitmap, &whole, bitmap.pixels, 0, 0, 5, 1, 1, 1, 0, c.src_alpha, c.dst_alpha,
                                         c.tint);
        EXPECT_EQ(bitmap.pixels[8192 + 5], c.result) << c.what;
    }
}

TEST(BlendKernels, ModeSevenEntriesAreTheModeThreeKernels)
{
    for (int entry = 0; entry < BLIT_KERNEL_COUNT; ++entry) {
        int s = entry & 7, d = (entry >> 3) & 7;
        // Replaces mode 7 by 3 in both fields and keeps the upper bits: 511 becomes 448 + 24 + 3 =
        // 475.
        int same = (entry & ~63) + 8 * (d == 7 ? 3 : d) + (s == 7 ? 3 : s);
        EXPECT_EQ(blit_kernel_table[size_t(entry)], blit_kernel_table[size_t(same)]) << entry;
        if (same != entry)
            continue;
        // Looking only at lower entries still compares each pair once. The 392 are 8 settings of
        // the upper bits times 7 source and 7 destination modes. The ASSERT ends the test at the
        // first clash.
        for (int other = 0; other < entry; ++other) {  // the 392 others are all distinct
            if ((other & 7) != 7 && ((other >> 3) & 7) != 7) {
                ASSERT_NE(blit_kernel_table[size_t(entry)], blit_kernel_table[size_t(other)]) << entry << " " << other;
            }
        }
    }
    // Names follow the shared kernel, so modes 7 and 7 read as s3_d3.
    EXPECT_EQ(blit_kernel_name(511), "blit_kernel_tint_transparent_s3_d3");
    EXPECT_EQ(blit_kernel_name(0), "blit_kernel_opaque_flip_x_s0_d0");
    EXPECT_EQ(blit_kernel_name(469), "blit_kernel_tint_transparent_s5_d2");
}

}  // namespace
