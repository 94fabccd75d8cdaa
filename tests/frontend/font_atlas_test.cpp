// The committed atlas and metrics: their shape, and the atlas texture's
// refusal of a damaged stream.
#include <vector>

#include <zlib.h>

#include "frontend/ui/font_atlas.h"
#include "frontend/ui/ui_draw.h"
#include "software_renderer.h"

namespace {

std::vector<uint8_t> inflate_atlas()
{
    std::vector<uint8_t> coverage(FONT_ATLAS_BYTES + 1);
    uLongf size = coverage.size();
    EXPECT_EQ(uncompress(coverage.data(), &size, font_atlas_zlib, uLong(font_atlas_zlib_size)), Z_OK);
    coverage.resize(size);
    return coverage;
}

int ink_in_cell(const std::vector<uint8_t>& coverage, const glyph_metrics& g)
{
    int ink = 0;
    for (int y = g.y; y < g.y + g.h; ++y)
        for (int x = g.x; x < g.x + g.w; ++x)
            ink += coverage[size_t(y) * FONT_ATLAS_WIDTH + x] != 0;
    return ink;
}

TEST(FontAtlas, InflatesToTheWholeCoverageImage) { EXPECT_EQ(inflate_atlas().size(), size_t(356352)); }

TEST(FontAtlas, CellsLieInRowsInsideTheAtlasWithoutOverlap)
{
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        const glyph_metrics& g = font_glyphs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(g.h, 58);
        EXPECT_EQ(g.y % 58, 0);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.y, 290);
        EXPECT_GE(g.x, 0);
        EXPECT_GT(g.w, 0);
        EXPECT_LE(g.x + g.w, 1024);
        EXPECT_EQ(g.reserved, 0);
        EXPECT_GE(g.advance, 0.0f);
        for (int j = 0; j < i; ++j) {
            const glyph_metrics& o = font_glyphs[j];
            EXPECT_FALSE(o.y == g.y && o.x < g.x + g.w && g.x < o.x + o.w) << "overlaps " << j;
        }
    }
}

TEST(FontAtlas, InkWhereGlyphsHaveIt)
{
    const std::vector<uint8_t> coverage = inflate_atlas();
    ASSERT_EQ(coverage.size(), FONT_ATLAS_BYTES);
    EXPECT_GT(ink_in_cell(coverage, font_glyphs[font_glyph_index('?')]), 0);
    EXPECT_GT(ink_in_cell(coverage, font_glyphs[font_glyph_index('A')]), 0);
    EXPECT_GT(ink_in_cell(coverage, font_glyphs[font_glyph_index(0xFF)]), 0);
    EXPECT_EQ(ink_in_cell(coverage, font_glyphs[font_glyph_index(' ')]), 0);
    EXPECT_EQ(ink_in_cell(coverage, font_glyphs[font_glyph_index(0xA0)]), 0);
    EXPECT_EQ(font_glyphs[font_glyph_index(0xAD)].advance, 0.0f);
}

TEST(FontAtlas, RecordIndexCoversBothRanges)
{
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

TEST_F(FontAtlasTexture, DamagedStreamLeavesTheAtlasMissingButWidthsStay)
{
    std::vector<uint8_t> flipped(font_atlas_zlib, font_atlas_zlib + font_atlas_zlib_size);
    flipped[flipped.size() / 2] ^= 0x10;
    const uint8_t short_image_source[100] = {};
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
    const int width = ui_text_width("Status", 44);
    for (const stream& s : streams) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(font_atlas_init(renderer));
        EXPECT_FALSE(font_atlas_init_from(renderer, s.data, s.size));
        EXPECT_EQ(font_atlas_texture(), nullptr);
        EXPECT_EQ(ui_draw_text(renderer, "Status", 10, 10, 44, 0xFFFFFFFF, 0), 0);
        EXPECT_EQ(pixels_unlike(0xFF000000, 0, 0, 200, 80), 0);
        EXPECT_EQ(ui_text_width("Status", 44), width);
        EXPECT_EQ(ui_line_height(44), 58);
    }
}

}  // namespace
