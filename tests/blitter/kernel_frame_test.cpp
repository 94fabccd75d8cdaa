// The kernel frame's edge cases, told on the plain copies (every kernel
// shares the frame, and the differential test ties them all to it), and
// the bound on where any kernel may write.
#include <gtest/gtest.h>

#include <climits>

#include "blitter/blit_kernel.h"
#include "kernel_catalog.h"
#include "vram_fixture.h"

namespace {

constexpr clip_rect whole{0, 8191, 0, 4095};
// A distinct opaque pixel for each n, with n placed just above the low three bits.
constexpr uint32_t marker(uint32_t n) { return PIXEL_OPAQUE | (n << 3); }

// Clears the shared work area on both sides of each test, so leftovers neither reach a test nor
// leave it.
class KernelFrame : public ::testing::Test {
protected:
    void SetUp() override { clear_work_area(vram, 0); }
    void TearDown() override { clear_work_area(vram, 0); }
    pixel_bitmap& vram = shared_vram();
};

// A source may end at column 8191 but not pass it: 8190 with width 2 is drawn, while 8190 with
// width 3 is expected not to draw.
TEST_F(KernelFrame, SourceColumnsNeverWrap)
{
    struct row {
        uint32_t src_x, width;
        bool draws;
    } cases[] = {{8191, 1, true}, {8190, 2, true}, {8191, 2, false}, {8190, 3, false}, {0, 8192, true}};
    for (const row& c : cases) {
        // The second case leaves its marker at column 1 of row 40, which is where the third case
        // expects zero.
        clear_work_area(vram, 0);
        vram_at(vram, 8191, 0) = marker(1);
        blit_copy_opaque(&vram, &whole, vram.pixels, c.src_x, 0, 0, 40, c.width, 1, 0);
        // The last destination column reads source column 8191.
        EXPECT_EQ(vram_at(vram, c.width - 1, 40), c.draws ? marker(1) : 0u) << c.src_x << " width " << c.width;
    }
}

// With flip_y the first destination row reads src_y + height - 1. For src_y 4095 and height 2 that
// is row 4096, which wraps to 0, and the next step goes back from 0 to 4095.
TEST_F(KernelFrame, SourceRowsWrapBothWays)
{
    vram_at(vram, 0, 4095) = marker(1);
    vram_at(vram, 0, 0) = marker(2);
    vram_at(vram, 0, 1) = marker(3);
    struct row {
        uint32_t src_y;
        uint8_t flip_y;
        uint32_t first, second;
    } cases[] = {{4095, 0, marker(1), marker(2)}, {4095, 1, marker(2), marker(1)}, {0, 1, marker(3), marker(2)}};
    for (const row& c : cases) {
        blit_copy_opaque(&vram, &whole, vram.pixels, 0, c.src_y, 10, 20, 1, 2, c.flip_y);
        EXPECT_EQ(vram_at(vram, 10, 20), c.first) << c.src_y << " flip " << int(c.flip_y);
        EXPECT_EQ(vram_at(vram, 10, 21), c.second) << c.src_y << " flip " << int(c.flip_y);
    }
}

TEST_F(KernelFrame, ClippedFlipsDropTheSourcesFarSide)
{
    // Source column j of row i holds 10 * i + j + 1, so a marker tells where its pixel came from.
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 4; ++i)
            vram_at(vram, 60 + j, 2 + i) = marker(10 * i + j + 1);

    const clip_rect left_cut{12, 8191, 0, 4095};
    // Unclipped, columns 10 to 17 would show markers 8 down to 1. The window cuts columns 10 and
    // 11, which takes away 8 and 7, so column 12 starts at 6.
    blit_copy_opaque_flip_x(&vram, &left_cut, vram.pixels, 60, 2, 10, 20, 8, 1, 0);
    EXPECT_EQ(vram_at(vram, 11, 20), 0u);
    for (uint32_t j = 0; j < 6; ++j)
        EXPECT_EQ(vram_at(vram, 12 + j, 20), marker(6 - j)) << "column " << 12 + j;

    const clip_rect top_cut{0, 8191, 31, 4095};
    // The same in rows: row 30 would show source row 3, marker 31, and is cut. Row 31 then shows
    // source row 2, marker 21.
    blit_copy_opaque(&vram, &top_cut, vram.pixels, 60, 2, 10, 30, 1, 4, 1);
    EXPECT_EQ(vram_at(vram, 10, 30), 0u);
    EXPECT_EQ(vram_at(vram, 10, 31), marker(21));
    EXPECT_EQ(vram_at(vram, 10, 33), marker(1));
}

TEST_F(KernelFrame, OverlappingCopiesReadTheirOwnOutput)
{
    for (uint32_t j = 0; j < 5; ++j)
        vram_at(vram, 10 + j, 5) = marker(j + 1);
    // Each pixel is written before the next is read, so the first marker spreads through all five.
    // A copy through a buffer would leave 1, 1, 2, 3, 4, 5.
    blit_copy_opaque(&vram, &whole, vram.pixels, 10, 5, 11, 5, 5, 1, 0);
    for (uint32_t j = 0; j < 6; ++j)
        EXPECT_EQ(vram_at(vram, 10 + j, 5), marker(1)) << j;
}

TEST_F(KernelFrame, OpaqueFlagDecidesTransparency)
{
    // Colour plays no part in transparency: the transparent copy skips this pixel because its flag
    // is clear, and the opaque copy stores the word unchanged, clear flag included.
    vram_at(vram, 0, 0) = 0x00F8F8F8;  // white without the flag
    vram_at(vram, 1, 0) = marker(5);
    vram_at(vram, 20, 10) = 0x123;
    blit_copy_transparent(&vram, &whole, vram.pixels, 0, 0, 20, 10, 2, 1, 0);
    EXPECT_EQ(vram_at(vram, 20, 10), 0x123u);
    EXPECT_EQ(vram_at(vram, 21, 10), marker(5));
    blit_copy_opaque(&vram, &whole, vram.pixels, 0, 0, 20, 10, 2, 1, 0);
    EXPECT_EQ(vram_at(vram, 20, 10), 0x00F8F8F8u);
}

// Any position, window and size: every kernel writes only inside the window
// and the destination bitmap. The destination is a small bitmap whose pitch
// leaves unused columns and rows around it, all holding a guard value.
TEST(KernelBounds, NothingIsWrittenOutsideWindowAndBitmap)
{
    constexpr uint32_t guard = 0xDEADBEEF;
    pixel_bitmap dst(48, 28);
    // Only the visible size shrinks; the pitch stays 48. Columns 40 to 47 and rows 20 to 27 remain
    // allocated, so a stray write there hits a guard and can be seen.
    dst.width = 40;
    dst.height = 20;
    // The extremes make position plus size exceed 32 bits, as INT32_MAX + 37 does, so clipping
    // that wraps around would show up as a stray write.
    const int32_t positions[] = {INT32_MIN, -32768, -8200, -41, -3, 0, 7, 39, 40, 8191, INT32_MAX};
    const clip_rect windows[] = {
        {0, 8191, 0, 4095}, {-32, 351, -32, 271}, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
        {5, 30, 3, 12},     {30, 5, 12, 3},       {38, 100000, 18, 100000},
    };
    const uint32_t sizes[] = {1, 37, 8192, UINT32_MAX};
    const uint8_t tint[3] = {63, 0, 40};

    const std::vector<kernel_case>& kernels = all_kernels();
    std::vector<const kernel_case*> chosen;
    for (size_t i = 0; i < 8; ++i)
        chosen.push_back(&kernels[i]);
    // Takes one kernel from each block of 64 table entries. The extra 9 per block is 8 + 1, which
    // moves both blend modes on by one: block 3 gives entry 219 with modes 3 and 3, block 7 the
    // last entry, 511.
    for (size_t block = 0; block < 8; ++block)
        chosen.push_back(&kernels[8 + block * 64 + block * 9]);

    for (const kernel_case* kernel : chosen)
        for (const clip_rect& w : windows)
            for (int32_t x : positions)
                for (int32_t y : positions)
                    for (uint32_t size : sizes) {
                        // Guards are renewed before each draw, so a stray write is charged to the
                        // draw that made it.
                        std::fill(dst.pixels, dst.pixels + 48 * 28, guard);
                        ref_draw args;
                        args.src_x = 0;
                        args.src_y = 4000;
                        args.dst_x = x;
                        args.dst_y = y;
                        args.width = size;
                        args.height = size;
                        std::copy(tint, tint + 3, args.tint);
                        kernel->run(dst, w, shared_vram().pixels, args);
                        for (int32_t py = 0; py < 28; ++py)
                            for (int32_t px = 0; px < 48; ++px) {
                                // Pixels inside both window and bitmap may hold anything; whether
                                // they are right is the differential test's concern.
                                const bool allowed = px < 40 && py < 20 && px >= w.min_x && px <= w.max_x
                                                     && py >= w.min_y && py <= w.max_y;
                                if (!allowed && dst.pixels[py * 48 + px] != guard) {
                                    ADD_FAILURE() << kernel->name << " wrote (" << px << ", " << py << ") drawing at ("
                                                  << x << ", " << y << ") size " << size;
                                    // One report is enough: a broken bound would otherwise repeat
                                    // over thousands of draws.
                                    return;
                                }
                            }
                    }
}

}  // namespace
