// PNG files as written, read back with libpng; the picture's turns.
#include <filesystem>
#include <random>

#include <zlib.h>

#include "frontend/files/picture_rows.h"
#include "frontend/files/png_writer.h"
#include "png_decode.h"
#include "tests/temp_folder.h"

namespace {

using PngWriter = temp_folder_test;

// Checks written PNG files from two sides, then the turning of a picture on its own. One test
// decodes the file with libpng and compares pixels; another walks the chunks by fixed offsets,
// using big_endian for their lengths, and inflates the image data with zlib. A third covers writes
// that must fail. The last test needs no file: it compares the corners of a small picture after
// each turn.
uint32_t big_endian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
           | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

TEST_F(PngWriter, DecodesToTheSourcePixels)
{
    // Noise, stored as it is, and a drawn picture (runs of a few colours),
    // which the compressor packs.
    struct case_ {
        int width, height;
        bool drawn;
    } const cases[] = {{1, 1, false}, {37, 23, false}, {320, 240, false}, {240, 320, false}, {320, 240, true}};
    // The fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.drawn ? " drawn" : ""));
        std::vector<uint8_t> rgb(size_t(c.width) * c.height * 3);
        for (size_t i = 0; i < rgb.size();) {
            const uint8_t colour[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
            // A run is counted in bytes, 3 for noise or 3 to 120 (1 to 40 pixels) when drawn. It
            // is a multiple of 3, so each run starts on a red byte and i % 3 picks the right
            // channel; the size check cuts the last run at the picture's end.
            for (size_t run = c.drawn ? 3 * (1 + rng() % 40) : 3; run > 0 && i < rgb.size(); --run, ++i)
                rgb[i] = colour[i % 3];
        }
        // The cases share one name, so from the second on the writer also has to replace an
        // existing file.
        const std::string path = at("shot.png");
        ASSERT_TRUE(write_png(path.c_str(), rgb.data(), c.width, c.height));
        const decoded_png png = decode_png(path);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, uint32_t(c.width));
        EXPECT_EQ(png.height, uint32_t(c.height));
        EXPECT_EQ(png.bit_depth, 8);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
        EXPECT_EQ(png.rgb, rgb);
        EXPECT_TRUE(temporary_files().empty());
    }
}

TEST_F(PngWriter, HoldsOneImageChunkBetweenHeaderAndEnd)
{
    const uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    const std::string path = at("small.png");
    ASSERT_TRUE(write_png(path.c_str(), rgb, 2, 2));
    const std::string file = read_text(path);
    // 57 is everything but the image data: 8 bytes of signature, 25 of IHDR, 12 around the IDAT
    // data and 12 of IEND. Checked first because the reads below use fixed offsets.
    ASSERT_GE(file.size(), size_t(57));
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(big_endian(file, 8), 13u);
    EXPECT_EQ(file.substr(12, 4), "IHDR");
    EXPECT_EQ(file.substr(37, 4), "IDAT");
    const uint32_t n = big_endian(file, 33);
    // An exact match leaves no room for a second IDAT or any other chunk.
    EXPECT_EQ(file.size(), 57 + size_t(n));
    EXPECT_EQ(file.substr(file.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    // The stream inflates to filter byte 0 and the row, per row.
    std::vector<uint8_t> raw(100);
    // Goes in as the room available, 100, and comes back as the inflated length: 2 rows of 1 + 6
    // bytes, 14.
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(file.data() + 41), n), Z_OK);
    raw.resize(raw_size);
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 9, 9, 9}));
}

TEST_F(PngWriter, FailedWriteLeavesNothing)
{
    const uint8_t rgb[3] = {1, 2, 3};
    const std::string path = at("missing/shot.png");
    EXPECT_FALSE(write_png(path.c_str(), rgb, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(at("missing")));
    // A width of 0 is refused before a file is left behind; the empty folder below proves it for
    // both failures.
    EXPECT_FALSE(write_png(at("empty.png").c_str(), rgb, 0, 1));
    EXPECT_TRUE(std::filesystem::is_empty(root));
}

TEST(PictureRows, TurnThePictureAsItIsShown)
{
    // 3 x 2 picture with a distinct value in every pixel.
    const int w = 3, h = 2;
    uint32_t picture[w * h];
    // Pixel 0 is 0xAB101010 and pixel 5 is 0xAB606060. The three colour bytes of a pixel are
    // equal, so one of them identifies it, and the top byte must not reach the rows.
    for (int i = 0; i < w * h; ++i)
        picture[i] = uint32_t(0x101010 * (i + 1)) | 0xAB000000;
    auto at = [&](int x, int y) { return uint8_t(picture[y * w + x]); };
    // Turns are quarter turns clockwise, and 7 must act as 3. After one turn the source's lower
    // left pixel, 0x40, is at the top left and its upper left, 0x10, at the top right.
    struct case_ {
        int turns;
        int out_w;
        uint8_t top_left, top_right, bottom_left;
    } const cases[] = {
        {0, 3, at(0, 0), at(2, 0), at(0, 1)}, {1, 2, at(0, 1), at(0, 0), at(2, 1)},  // the left edge becomes the top
        {2, 3, at(2, 1), at(0, 1), at(2, 0)}, {3, 2, at(2, 0), at(2, 1), at(0, 0)},  // the right edge becomes the top
        {7, 2, at(2, 0), at(2, 1), at(0, 0)},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.turns);
        uint8_t rows[w * h * 3];
        picture_to_rgb_rows(picture, w, h, c.turns, rows);
        // Turning swaps the sides but keeps the 6 pixels, so a width of 2 gives a height of 3.
        const int out_h = w * h / c.out_w;
        auto out = [&](int x, int y) { return rows[(y * c.out_w + x) * 3 + 2]; };
        EXPECT_EQ(out(0, 0), c.top_left);
        EXPECT_EQ(out(c.out_w - 1, 0), c.top_right);
        EXPECT_EQ(out(0, out_h - 1), c.bottom_left);
    }
    uint8_t rows[w * h * 3];
    picture_to_rgb_rows(picture, w, h, 0, rows);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(rows[i * 3], uint8_t(picture[i] >> 16));
        EXPECT_EQ(rows[i * 3 + 1], uint8_t(picture[i] >> 8));
        EXPECT_EQ(rows[i * 3 + 2], uint8_t(picture[i]));
    }
}

}  // namespace
