// Renders the built-in font's atlases and metrics from an Inter font file and
// writes them as a C++ source file:
//   font_atlas FONT_FILE OUTPUT.cpp
// Every glyph is rendered unhinted with FreeType's anti-aliasing, into a cell
// of the full row height with two empty columns on either side (so linear
// scaling never picks up a neighbour's ink); cells are packed from the left
// of each row in record order. The main atlas is rendered at the native
// size, the small one at half of it with its baseline at exactly half the
// main one's height (moved by half a pixel when that height is odd), so
// that its glyphs stand where the main atlas's stand when both are scaled to
// one text size. Running it again with the same FreeType, zlib and font
// gives the same file byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include "frontend/ui/font_atlas.h"

namespace {

constexpr int CELL_PADDING = 2;
constexpr uint32_t SOFT_HYPHEN = 0xAD;  // breaks lines only where it is: advance 0

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "font_atlas: %s\n", what);
    std::exit(1);
}

// One atlas's geometry and what is rendered into it.
struct atlas {
    atlas(int pixel_size, int row_height, int width, int height)
        : pixel_size(pixel_size), row_height(row_height), width(width), height(height),
          coverage(size_t(width) * size_t(height))
    {}
    int pixel_size, row_height, width, height;
    std::vector<uint8_t> coverage;
    glyph_metrics glyphs[FONT_GLYPH_COUNT] = {};
};

// The main atlas's baseline: where the font's line box, centred in the row,
// puts it. The face is set to the native size.
double main_baseline(FT_Face face)
{
    const double ascender = face->size->metrics.ascender / 64.0;
    const double descender = face->size->metrics.descender / 64.0;
    return double(std::lround((FONT_ROW_HEIGHT - (ascender - descender)) / 2 + ascender));
}

// Places every glyph with its baseline at the given height in the row; a
// fractional height moves the outlines down by the fraction.
void render(FT_Face face, double baseline_at, atlas& out)
{
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(out.pixel_size)) != 0)
        fail("the font cannot be set to the atlas's size");
    const int baseline = int(std::floor(baseline_at));
    FT_Vector shift{0, -FT_Pos(std::lround((baseline_at - baseline) * 64))};
    FT_Set_Transform(face, nullptr, &shift);
    int pen_x = 0, row = 0;
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        const uint32_t code_point = font_glyph_code_point(i);
        if (FT_Load_Char(face, code_point, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            fail("a glyph cannot be rendered");
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            fail("the renderer gave no grey-level bitmap");
        const double advance = code_point == SOFT_HYPHEN ? 0.0 : slot->linearHoriAdvance / 65536.0;
        const int ink_left = bitmap.width > 0 ? slot->bitmap_left : 0;
        const int ink_right = ink_left + int(bitmap.width);
        const int left = std::min(0, ink_left) - CELL_PADDING;
        const int right = std::max(int(std::lround(advance)), ink_right) + CELL_PADDING;
        const int width = right - left;
        if (pen_x + width > out.width) {
            pen_x = 0;
            if (++row == out.height / out.row_height)
                fail("the glyphs do not fit into the atlas");
        }
        glyph_metrics& g = out.glyphs[i];
        g.x = int16_t(pen_x);
        g.y = int16_t(row * out.row_height);
        g.w = int16_t(width);
        g.h = int16_t(out.row_height);
        g.advance = float(advance);
        g.xoff = int16_t(left);
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const int y = baseline - slot->bitmap_top + int(r);
            if (y < 0 || y >= out.row_height)
                fail("a glyph reaches outside its row");
            const uint8_t* src = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
            uint8_t* dst = out.coverage.data() + size_t(g.y + y) * size_t(out.width) + pen_x + (ink_left - left);
            std::memcpy(dst, src, bitmap.width);
        }
        pen_x += width;
    }
    FT_Set_Transform(face, nullptr, nullptr);
}

std::string describe(uint32_t code_point)
{
    char text[32];
    if (code_point == '\\' || code_point == '\'')
        std::snprintf(text, sizeof text, "U+%04X '\\%c'", code_point, char(code_point));
    else if (code_point > 0x20 && code_point < 0x7F)
        std::snprintf(text, sizeof text, "U+%04X '%c'", code_point, char(code_point));
    else
        std::snprintf(text, sizeof text, "U+%04X", code_point);
    return text;
}

std::vector<uint8_t> packed(const atlas& a)
{
    uLongf size = compressBound(uLong(a.coverage.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, a.coverage.data(), uLong(a.coverage.size()), 9) != Z_OK)
        fail("compression failed");
    out.resize(size);
    return out;
}

// One atlas's metrics table and zlib stream under the given names.
std::string atlas_text(const atlas& a, const std::vector<uint8_t>& stream, const char* glyphs_name,
                       const char* stream_name)
{
    std::string s;
    char line[160];
    std::snprintf(line, sizeof line, "const glyph_metrics %s[FONT_GLYPH_COUNT] = {\n", glyphs_name);
    s += line;
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        const glyph_metrics& g = a.glyphs[i];
        char advance[32];
        std::snprintf(advance, sizeof advance, "%.9g", double(g.advance));
        std::snprintf(line, sizeof line, "    {%d, %d, %d, %d, %s%sf, %d, 0},  // %s\n", g.x, g.y, g.w, g.h, advance,
                      std::strpbrk(advance, ".e") ? "" : ".0", g.xoff, describe(font_glyph_code_point(i)).c_str());
        s += line;
    }
    std::snprintf(line, sizeof line, "};\n\nconst uint8_t %s[] = {\n", stream_name);
    s += line;
    for (size_t i = 0; i < stream.size(); ++i) {
        std::snprintf(line, sizeof line, "%s0x%02x,%s", i % 16 == 0 ? "    " : " ", stream[i],
                      i % 16 == 15 || i + 1 == stream.size() ? "\n" : "");
        s += line;
    }
    std::snprintf(line, sizeof line, "};\n\nconst size_t %s_size = sizeof %s;\n", stream_name, stream_name);
    s += line;
    return s;
}

std::string source_text(const atlas& main_atlas, const atlas& small_atlas, const char* font_name)
{
    const std::vector<uint8_t> main_stream = packed(main_atlas), small_stream = packed(small_atlas);
    std::string s;
    char line[160];
    s += "// Generated by tools/font_atlas from ";
    s += font_name;
    s += "; do not edit.\n";
    std::snprintf(line, sizeof line, "// FreeType %d.%d.%d, zlib %s, %zu and %zu bytes compressed.\n", FREETYPE_MAJOR,
                  FREETYPE_MINOR, FREETYPE_PATCH, ZLIB_VERSION, main_stream.size(), small_stream.size());
    s += line;
    s += "#include \"frontend/ui/font_atlas.h\"\n\n";
    s += atlas_text(main_atlas, main_stream, "font_glyphs", "font_atlas_zlib");
    s += "\n";
    s += atlas_text(small_atlas, small_stream, "font_small_glyphs", "font_small_atlas_zlib");
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_atlas FONT_FILE OUTPUT.cpp\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        fail("FreeType does not start");
    if (FT_New_Face(library, argv[1], 0, &face) != 0)
        fail("the font file cannot be opened");
    if (FT_Set_Pixel_Sizes(face, 0, FONT_NATIVE_SIZE) != 0)
        fail("the font cannot be set to the native size");
    const double baseline = main_baseline(face);

    atlas main_atlas(FONT_NATIVE_SIZE, FONT_ROW_HEIGHT, FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT);
    atlas small_atlas(FONT_SMALL_SIZE, FONT_SMALL_ROW_HEIGHT, FONT_SMALL_ATLAS_WIDTH, FONT_SMALL_ATLAS_HEIGHT);
    render(face, baseline, main_atlas);
    render(face, baseline / 2, small_atlas);
    const char* slash = std::strrchr(argv[1], '/');
    const std::string text = source_text(main_atlas, small_atlas, slash ? slash + 1 : argv[1]);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0)
        fail("the output cannot be written");
    return 0;
}
