// The committed atlases and metrics: their shape, the small atlas matching
// the main one, which atlas text is drawn from, and the atlas texture's
// refusal of a damaged stream.
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "frontend/ui/font_atlas.h"
#include "frontend/ui/ui_draw.h"
#include "software_renderer.h"

namespace {

// One of the two committed atlases with its cells and geometry.
struct atlas_under_test {
    const char* name;
    const uint8_t* stream;
    size_t stream_size;
    const glyph_metrics* cells;
    int size, row_height, width, height;
};
// The order counts: inflate_atlas takes entry 0 by default, and tests use entry 1 as the small
// atlas. The small size and row height are half the main ones, 22 for 44 and 29 for 58.
const atlas_under_test atlases[] = {
    {"main", font_atlas_zlib, font_atlas_zlib_size, font_glyphs, 44, 58, 1024, 348},
    {"small", font_small_atlas_zlib, font_small_atlas_zlib_size, font_small_glyphs, 22, 29, FONT_SMALL_ATLAS_WIDTH,
     FONT_SMALL_ATLAS_HEIGHT},
};

std::vector<uint8_t> inflate_atlas(const atlas_under_test& a = atlases[0])
{
    const size_t bytes = size_t(a.width) * a.height;
    // The spare byte lets an image that is one byte too long inflate and show up as a wrong size;
    // anything longer fails with Z_BUF_ERROR.
    std::vector<uint8_t> coverage(bytes + 1);
    uLongf size = coverage.size();
    EXPECT_EQ(uncompress(coverage.data(), &size, a.stream, uLong(a.stream_size)), Z_OK);
    coverage.resize(size);
    return coverage;
}

// Counts the pixels that are not fully empty, however faint. The width is the image's row stride
// and must belong to the same atlas as the cell, since nothing here checks the bounds.
int ink_in_cell(const std::vector<uint8_t>& coverage, const glyph_metrics& g, int atlas_width = FONT_ATLAS_WIDTH)
{
    int ink = 0;
    for (int y = g.y; y < g.y + g.h; ++y)
        for (int x = g.x; x < g.x + g.w; ++x)
            ink += coverage[size_t(y) * atlas_width + x] != 0;
    return ink;
}

TEST(FontAtlas, InflatesToTheWholeCoverageImage)
{
    // This is 1024 x 348, one byte per pixel.
    EXPECT_EQ(inflate_atlas().size(), size_t(356352));
    EXPECT_EQ(inflate_atlas(atlases[1]).size(), FONT_SMALL_ATLAS_BYTES);
}

TEST(FontAtlas, CellsLieInRowsInsideTheAtlasWithoutOverlap)
{
    for (const atlas_under_test& a : atlases)
        for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
            const glyph_metrics& g = a.cells[i];
            SCOPED_TRACE(std::string(a.name) + " " + std::to_string(i));
            EXPECT_EQ(g.h, a.row_height);
            EXPECT_EQ(g.y % a.row_height, 0);
            EXPECT_GE(g.y, 0);
            EXPECT_LE(g.y + g.h, a.height);
            EXPECT_GE(g.x, 0);
            EXPECT_GT(g.w, 0);
            EXPECT_LE(g.x + g.w, a.width);
            EXPECT_EQ(g.reserved, 0);
            EXPECT_GE(g.advance, 0.0f);
            for (int j = 0; j < i; ++j) {
                const glyph_metrics& o = a.cells[j];
                // Cells have equal heights and start at multiples of it, so only those with the
                // same y can collide. The ranges are half open: a cell that ends at x = 10 may
                // touch one that starts there.
                EXPECT_FALSE(o.y == g.y && o.x < g.x + g.w && g.x < o.x + o.w) << "overlaps " << j;
            }
        }
    EXPECT_EQ(font_glyphs[0].x, 0);  // the main atlas is the written one
    EXPECT_EQ(font_glyphs[FONT_QUESTION_MARK].y, 0);
}

TEST(FontAtlas, InkWhereGlyphsHaveIt)
{
    for (const atlas_under_test& a : atlases) {
        SCOPED_TRACE(a.name);
        const std::vector<uint8_t> coverage = inflate_atlas(a);
        ASSERT_EQ(coverage.size(), size_t(a.width) * a.height);
        // The space and the no-break space have cells of their own, with a width above zero, but
        // no ink in them.
        const auto ink = [&](uint32_t code_point) {
            return ink_in_cell(coverage, a.cells[font_glyph_index(code_point)], a.width);
        };
        EXPECT_GT(ink('?'), 0);
        EXPECT_GT(ink('A'), 0);
        EXPECT_GT(ink(0xFF), 0);
        EXPECT_EQ(ink(' '), 0);
        EXPECT_EQ(ink(0xA0), 0);
    }
    // The soft hyphen has a record, but it must not move the pen.
    EXPECT_EQ(font_glyphs[font_glyph_index(0xAD)].advance, 0.0f);
}

// The small atlas's glyphs, scaled to the main size, carry the same ink at
// the same place: so text does not jump or change weight where the drawing
// switches atlases.
TEST(FontAtlas, SmallGlyphsMatchTheMainOnesInPlaceAndWeight)
{
    const std::vector<uint8_t> main = inflate_atlas(atlases[0]), small = inflate_atlas(atlases[1]);
    ASSERT_EQ(small.size(), FONT_SMALL_ATLAS_BYTES);
    struct ink {
        double mass = 0, x = 0, y = 0;  // in main-atlas pixels from the pen and the row's top
    };
    // Sums the coverage as weight from 0 to 1 and finds its centre, taking each pixel at its
    // middle, hence the 0.5. Adding xoff measures x from the pen, so a wrong offset shows up as
    // well as wrong ink.
    const auto ink_of = [](const std::vector<uint8_t>& coverage, int width, const glyph_metrics& g, double scale) {
        ink i;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const double c = coverage[size_t(g.y + y) * width + g.x + x] / 255.0;
                i.mass += c;
                i.x += c * (g.xoff + x + 0.5);
                i.y += c * (y + 0.5);
            }
        // Mass is an area and grows with the square of the scale, so the small atlas's counts four
        // times, while positions only double. A glyph without ink is left alone, as there is no
        // mass to divide by.
        if (i.mass > 0)
            i = {i.mass * scale * scale, i.x / i.mass * scale, i.y / i.mass * scale};
        return i;
    };
    for (int n = 0; n < FONT_GLYPH_COUNT; ++n) {
        const ink big = ink_of(main, FONT_ATLAS_WIDTH, font_glyphs[n], 1.0);
        const ink half = ink_of(small, FONT_SMALL_ATLAS_WIDTH, font_small_glyphs[n], 2.0);
        SCOPED_TRACE(n);
        // The fixed 4 leaves room for faint glyphs: a mass of 200 may differ by 14. Centres are
        // compared only above a mass of 20, as a little stray coverage would shift those of
        // smaller glyphs.
        EXPECT_NEAR(half.mass, big.mass, 0.05 * big.mass + 4);
        if (big.mass > 20) {
            EXPECT_NEAR(half.x, big.x, 0.5);
            EXPECT_NEAR(half.y, big.y, 0.5);
        }
    }
}

TEST(FontAtlas, RecordIndexCoversBothRanges)
{
    // The 95 characters from 0x20 to 0x7E get 0 to 94, and 0xA0 to 0xFF follow at 95 to 190. The
    // gap between them and anything outside gives -1, which must not be used as an index.
    EXPECT_EQ(font_glyph_index(0x1F), -1);
    EXPECT_EQ(font_glyph_index(0x20), 0);
    EXPECT_EQ(font_glyph_index('?'), FONT_QUESTION_MARK);
    EXPECT_EQ(font_glyph_index(0x7E), 94);
    EXPECT_EQ(font_glyph_index(0x7F), -1);
    EXPECT_EQ(font_glyph_index(0x9F), -1);
    EXPECT_EQ(font_glyph_index(0xA0), 95);
    EXPECT_EQ(font_glyph_index(0xFF), 190);
    EXPECT_EQ(font_glyph_index(0x100), -1);
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i)
        EXPECT_EQ(font_glyph_index(font_glyph_code_point(i)), i);
}

class FontAtlasTexture : public software_renderer_test {
protected:
    // SDL destroys a renderer's textures along with it, so the atlas is freed before the base
    // class tears down. A test may have freed it already, so a second call has to be harmless.
    void TearDown() override
    {
        font_atlas_free();
        software_renderer_test::TearDown();
    }
};

TEST_F(FontAtlasTexture, BuildsWhiteInkWithAlphaBlending)
{
    ASSERT_TRUE(font_atlas_init(renderer));
    SDL_Texture* atlas = font_atlas_texture();
    ASSERT_NE(atlas, nullptr);
    Uint32 format;
    int access, w, h;
    SDL_QueryTexture(atlas, &format, &access, &w, &h);
    EXPECT_EQ(format, Uint32(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STATIC);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 348);
    SDL_BlendMode mode;
    SDL_GetTextureBlendMode(atlas, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    font_atlas_free();
    EXPECT_EQ(font_atlas_texture(), nullptr);
}

// Text up to the small atlas's size is drawn from it, cell by cell at its
// own scale (at that very size pixel for pixel), and larger text from the
// main atlas; the pen moves by the main metrics either way.
TEST_F(FontAtlasTexture, SmallTextIsDrawnFromTheSmallAtlas)
{
    ASSERT_TRUE(font_atlas_init(renderer));
    // The switch lies between 22 and 23. A face reports its atlas's own size, not the one asked
    // for: for text of size 8 it is still 22.
    EXPECT_EQ(font_face_for_size(22).cells, font_small_glyphs);
    EXPECT_EQ(font_face_for_size(8).size, 22);
    EXPECT_EQ(font_face_for_size(23).cells, font_glyphs);
    EXPECT_EQ(font_face_for_size(23).texture, font_atlas_texture());

    const std::vector<uint8_t> small = inflate_atlas(atlases[1]);
    const char* text = "Hz";
    EXPECT_EQ(ui_draw_text(renderer, text, 10, 20, 22, 0xFFFFFFFF, 0), ui_text_width(text, 22));
    double pen = 10;
    int wrong = 0;
    for (const char* c = text; *c; ++c) {
        const glyph_metrics& g = font_small_glyphs[font_glyph_index(uint8_t(*c))];
        // Adding 0.5 before the cut rounds the cell's left edge to the nearest pixel, which has to
        // match where the drawing put it.
        const int left = int(g.xoff + pen + 0.5);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                // Neighbouring cells overlap by their padding, where ink adds up.
                const uint8_t coverage = small[size_t(g.y + y) * FONT_SMALL_ATLAS_WIDTH + g.x + x];
                const uint32_t shown = pixel(left + x, 20 + y) & 0xFF;
                // White text on black shows the coverage itself. Brighter is allowed because of
                // the overlap, and blending may lose 1: for a coverage of 100, 99 and 180 pass and
                // 98 counts as wrong.
                wrong += coverage && std::abs(int(shown) - coverage) > 1 && shown < coverage;
            }
        // The main advance is for size 44, so half of it moves the pen at 22.
        pen += font_glyphs[font_glyph_index(uint8_t(*c))].advance * 0.5;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FontAtlasTexture, DamagedStreamLeavesTheAtlasMissingButWidthsStay)
{
    std::vector<uint8_t> flipped(font_atlas_zlib, font_atlas_zlib + font_atlas_zlib_size);
    flipped[flipped.size() / 2] ^= 0x10;
    const uint8_t short_image_source[100] = {};
    // A sound stream that inflates to only 100 bytes, so inflating succeeds and only the size
    // tells that it is wrong.
    std::vector<uint8_t> short_image(compressBound(sizeof short_image_source));
    uLongf short_size = short_image.size();
    ASSERT_EQ(compress(short_image.data(), &short_size, short_image_source, sizeof short_image_source), Z_OK);
    struct stream {
        const char* name;
        const uint8_t* data;
        size_t size;
    } const streams[] = {
        {"cut short", font_atlas_zlib, font_atlas_zlib_size / 2},
        {"a flipped bit", flipped.data(), flipped.size()},
        {"a smaller image", short_image.data(), short_size},
        {"empty", font_atlas_zlib, 0},
    };
    // Measured before any atlas is set up in this test: widths come from the metrics, not from the
    // texture.
    const int width = ui_text_width("Status", 44);
    for (const stream& s : streams) {
        SCOPED_TRACE(s.name);
        // Starts every round with a good atlas, so a failed init must also drop the one that was
        // there.
        ASSERT_TRUE(font_atlas_init(renderer));
        EXPECT_FALSE(font_atlas_init_from(renderer, s.data, s.size));
        EXPECT_EQ(font_atlas_texture(), nullptr);
        EXPECT_EQ(ui_draw_text(renderer, "Status", 10, 10, 44, 0xFFFFFFFF, 0), 0);
        EXPECT_EQ(ui_draw_text(renderer, "Status", 10, 10, 16, 0xFFFFFFFF, 0), 0);  // nor small text
        // Only the main atlas's stream is replaced, yet size 16, which the small atlas would
        // serve, has no texture either.
        EXPECT_EQ(font_face_for_size(16).texture, nullptr);
        EXPECT_EQ(pixels_unlike(0xFF000000, 0, 0, 200, 80), 0);
        EXPECT_EQ(ui_text_width("Status", 44), width);
        EXPECT_EQ(ui_line_height(44), 58);
    }
}

}  // namespace
