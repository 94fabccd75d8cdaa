// List execution: uploads, clip commands, draws under the window, the dirty
// map and the screen copy.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "blitter/list_walk.h"
#include "device_fixture.h"

namespace {

// Bit 15 moves to bit 29 and each five-bit colour to the top of its own byte: 0x7C00 is red 31,
// stored as 31 << 19 = 0xF80000.
TEST(BlitterLists, UploadsConvertPixels)
{
    blitter_rig rig(lists_inline());
    list_writer(rig.ram, 0x1000).upload(10, 20, 4, 1, {0x8000, 0x7C00, 0x03E0, 0xFFFF}).end();
    rig.start_list(0x1000);
    EXPECT_EQ(rig.pixel(10, 20), 0x20000000u);
    EXPECT_EQ(rig.pixel(11, 20), 0x00F80000u);
    EXPECT_EQ(rig.pixel(12, 20), 0x0000F800u);
    EXPECT_EQ(rig.pixel(13, 20), 0x20F8F8F8u);
}

TEST(BlitterLists, UploadRowsRunOnIntoTheNextRowAndStopAtTheEnd)
{
    blitter_rig rig(lists_inline());
    std::vector<uint16_t> pixels(200);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(0x8000 | i);
    // Row 7 has room for 42 pixels, columns 8150 to 8191, so pixel 42 lands at (0, 8). The second
    // row starts at (8150, 8) with pixel 100 and crosses at pixel 142, which puts pixel 191 at
    // (49, 9).
    list_writer(rig.ram, 0x1000)
        .upload(8150, 7, 100, 2, pixels)
        .upload(0, 4095, 3, 2, {0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006})
        .end();
    rig.start_list(0x1000);
    auto expanded = [](uint32_t p) {
        return ((p << 14) & 0x20000000u) | ((p << 9) & 0xF80000u) | ((p << 6) & 0xF800u) | ((p << 3) & 0xF8u);
    };
    EXPECT_EQ(rig.pixel(8191, 7), expanded(pixels[41]));
    EXPECT_EQ(rig.pixel(0, 8), expanded(pixels[42]));    // row 7 runs on into row 8
    EXPECT_EQ(rig.pixel(49, 9), expanded(pixels[191]));  // and row 8 into row 9
    EXPECT_EQ(rig.pixel(2, 4095), expanded(0x8003));
    EXPECT_EQ(rig.pixel(3, 4095), 0u);  // the second row is past the end
    // The dirty pre-pass marks the whole width of rows 7 to 9.
    EXPECT_EQ(rig.dev.dirty_tiles[0], 1);
    // Tile 128 starts at column 4096, where no pixel was uploaded; tile 256 is the first of rows
    // 32 to 63.
    EXPECT_EQ(rig.dev.dirty_tiles[128], 1);
    EXPECT_EQ(rig.dev.dirty_tiles[256], 0);
}

// The window runs from clip_x - 32 to clip_x + 351 and from clip_y - 32 to clip_y + 271. Operand 0
// opens all of video memory and operand 1 brings the window back.
TEST(BlitterLists, ClipCommandsChooseWindowOrWholeMemory)
{
    blitter_rig rig(lists_inline());
    rig.dev.clip_x = 1000;
    rig.dev.clip_y = 500;
    rig.pixel(0, 0) = 0x20000008;
    uint16_t far_draw[10], near_draw[10];
    draw_words(far_draw, 0x1000, 0, 0, 6000, 3000, 1, 1);
    draw_words(near_draw, 0x1000, 0, 0, 968, 468, 1, 1);  // the window's corner
    list_writer(rig.ram, 0x2000).draw(far_draw).draw(near_draw).clip(0).draw(far_draw).end();
    list_writer(rig.ram, 0x3000).draw(far_draw).clip(1).draw(far_draw).end();
    rig.pixel(0, 0) = 0x20000008;

    rig.start_list(0x2000);
    ep1c12_wait_idle(rig.dev);
    EXPECT_EQ(rig.pixel(968, 468), 0x20000008u);
    EXPECT_EQ(rig.pixel(6000, 3000), 0x20000008u);
    // Cleared so that the first list's pixel can't be taken for one drawn by the second. The first
    // list ended with all of memory open, so this also tests the reset.
    rig.pixel(6000, 3000) = 0;
    rig.start_list(0x3000);  // a new list starts with the window again
    EXPECT_EQ(rig.pixel(6000, 3000), 0u);
    EXPECT_EQ(rig.dev.clip.min_x, 968);
    EXPECT_EQ(rig.dev.clip.max_x, 1351);
    EXPECT_EQ(rig.dev.clip.min_y, 468);
    EXPECT_EQ(rig.dev.clip.max_y, 771);
}

// Adds 2160 for each whole 63600 ns and nothing for a part: 63600 gives 65760.
uint64_t with_overhead(uint64_t n) { return n + n / 63600 * 2160; }

TEST(BlitterLists, EndlessListsStop)
{
    blitter_rig rig(lists_inline());
    // Main RAM full of clip commands: 4,194,304 commands, then the end.
    for (uint32_t a = 0; a < 0x1000000; a += 4)
        list_writer(rig.ram, a).clip(0);
    // RAM holds no end word, so the command limit has to stop the list. A clip adds 2 to the cheap
    // count and every 64 cost 700 ns, hence one charge for 32 commands.
    rig.start_list(0);
    EXPECT_EQ(rig.dev.busy_ns, with_overhead(EP1C12_MAX_COMMANDS / 32 * 700));

    // Every word 0x2003: uploads of 4 x 4 pixels at (3, 3), 24 words each,
    // one after another for ever; the word budget ends the list.
    std::fill(rig.ram.begin(), rig.ram.end(), 0x2003200320032003u);
    rig.start_list(0);
    // Rounded up, since an upload that starts within the budget is counted whole.
    const uint64_t uploads = (EP1C12_MAX_LIST_WORDS + 23) / 24;
    EXPECT_EQ(rig.dev.busy_ns, with_overhead(uploads * 240));
    EXPECT_EQ(rig.pixel(3, 3), (8u << 19) | (3u << 3));
}

}  // namespace

namespace {

using tile_pixels = std::array<uint32_t, 1024>;

// The low 8 bits of t are the tile's column and the rest its row: tile 257 starts at (32, 32).
// Going through pixel also marks the tile as written.
tile_pixels read_tile(blitter_rig& rig, int32_t t)
{
    tile_pixels p;
    for (int32_t r = 0; r < 32; ++r)
        for (int32_t c = 0; c < 32; ++c)
            p[size_t(r * 32 + c)] = rig.pixel((t & 255) * 32 + c, (t >> 8) * 32 + r);
    return p;
}

bool tile_is_zero(blitter_rig& rig, int32_t t)
{
    for (int32_t r = 0; r < 32; ++r) {
        const uint32_t* row = &rig.pixel((t & 255) * 32, (t >> 8) * 32 + r);
        for (int32_t c = 0; c < 32; ++c)
            if (row[c])
                return false;
    }
    return true;
}

// After every list, each tile outside the dirty map is as it was before.
TEST(BlitterLists, EveryChangedPixelLiesInADirtyTile)
{
    blitter_rig rig(lists_inline());
    std::map<int32_t, tile_pixels> touched;  // every other tile is zero
    std::mt19937 rng(77);
    for (uint32_t list = 0; list < 12; ++list) {
        // Positions from -100 to 8299 and -100 to 4199 let the window hang over the edges of video
        // memory.
        rig.dev.clip_x = int32_t(rng() % 8400) - 100;
        rig.dev.clip_y = int32_t(rng() % 4300) - 100;
        write_random_list(rig.ram, 0x10000, 1000 + list, 60);
        std::fill(rig.dev.dirty_tiles.begin(), rig.dev.dirty_tiles.end(), 0);
        rig.start_list(0x10000);
        ep1c12_wait_idle(rig.dev);
        for (int32_t t = 0; t < EP1C12_TILE_COUNT; ++t) {
            if (rig.dev.dirty_tiles[size_t(t)]) {
                // The new content becomes the baseline for later lists; a dirty tile that did not
                // change is accepted.
                touched[t] = read_tile(rig, t);
                continue;
            }
            const auto seen = touched.find(t);
            const bool unchanged = seen == touched.end() ? tile_is_zero(rig, t) : read_tile(rig, t) == seen->second;
            ASSERT_TRUE(unchanged) << "list " << list << " changed clean tile " << t;
        }
    }
    // Guards against lists that draw almost nothing, for which the loop above would pass.
    EXPECT_GT(touched.size(), 50u);
}

// Positions wrap modulo 8192 and 4096: 8000 + 200 gives column 8, and 4000 + 100 gives row 4. The
// sum itself may pass the int32_t range: INT32_MAX + 1 gives row 0.
TEST(BlitterLists, ScreenCopyWrapsTheScrollPosition)
{
    blitter_rig rig(lists_inline());
    pixel_bitmap screen(320, 240);
    const clip_rect area{0, 319, 0, 239};
    struct row {
        int32_t scroll_x, scroll_y;
        int32_t screen_x, screen_y;
        int32_t vram_x, vram_y;
        // clang-format off
    } cases[] = {
        {8000, 0, 200, 0, 8, 0},          {-10, 0, 0, 0, 8182, 0},
        {0, 4000, 0, 100, 0, 4},          {0, -1, 0, 0, 0, 4095},
        {INT32_MIN, INT32_MAX, 5, 1, 5, 0}, {INT32_MAX, INT32_MIN, 0, 7, 8191, 7},
    };
    // clang-format on
    for (const row& c : cases) {
        rig.pixel(c.vram_x, c.vram_y) = 0x20ABCDE8;
        rig.dev.scroll_x = c.scroll_x;
        rig.dev.scroll_y = c.scroll_y;
        ep1c12_screen_copy(rig.dev, &screen, &area);
        EXPECT_EQ(screen.pixels[c.screen_y * 320 + c.screen_x], 0x20ABCDE8u) << c.scroll_x << ", " << c.scroll_y;
        rig.pixel(c.vram_x, c.vram_y) = 0;
    }
}

}  // namespace
