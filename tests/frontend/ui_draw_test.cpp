// Rectangles, ramps and text on the software renderer.
#include <set>
#include <string>

#include "frontend/ui/font_atlas.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/utf8_decode.h"
#include "software_renderer.h"

namespace {

// Checks the UI text and shape drawing by its results: decoded code points, returned widths, and
// pixels read back from the software renderer. The decoding and metric tests need no renderer; the
// drawing tests share a fixture that brings up the font atlas on one. Drawing calls take colours
// as 0xAABBGGRR while the surface is read as ARGB, so red and blue change places between a call
// and its check. Text whose exact glyph shapes are unknown is judged by comparing whole pictures
// of two calls.
constexpr uint32_t WHITE = 0xFFFFFFFF;  // as 0xAABBGGRR
constexpr uint32_t ARGB_WHITE = 0xFFFFFFFF;
constexpr uint32_t ARGB_BLACK = 0xFF000000;

// Scales the advance from the native size 44 and rounds to the nearest pixel. The index is a glyph
// number, not a character: 'A' is glyph 'A' - 32.
int advance_width(int index, int size) { return int(size / 44.0 * font_glyphs[index].advance + 0.5); }

TEST(Utf8Decode, GivesQuestionMarksForWhatDoesNotDecode)
{
    // A broken sequence costs one mark, and the byte that broke it is decoded afresh: C3 followed
    // by '(' gives the mark and then '('. For a good pair the low bits are joined: C3 A9 is 3 << 6
    // | 0x29 = 0xE9. "\xBF" and "A" are separate literals because A would otherwise be read as
    // another hex digit.
    struct case_ {
        const char* text;
        std::vector<uint32_t> code_points;
    } const cases[] = {
        {"A~", {'A', '~'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80", {UTF8_UNDECODABLE}},
        {"\xBF"
         "A",
         {UTF8_UNDECODABLE, 'A'}},
        {"\xC3(", {UTF8_UNDECODABLE, '('}},
        {"\xE2\x82(", {UTF8_UNDECODABLE, '('}},
        {"\xE2\x82", {UTF8_UNDECODABLE}},  // cut by the terminator
        {"\xC0\xAF", {'/'}},               // over-long forms are accepted
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> decoded;
        // The loop ends only at the terminator, so utf8_next must stop in front of it even inside
        // a cut sequence; stepping over it would send the loop past the literal.
        for (const char* p = c.text; *p;)
            decoded.push_back(utf8_next(&p));
        EXPECT_EQ(decoded, c.code_points);
    }
}

TEST(UiTextWidth, SumsTheMetricsAndCountsStrangersAsQuestionMarks)
{
    const int question = advance_width(FONT_QUESTION_MARK, 44);
    EXPECT_EQ(ui_text_width(" ", 44), advance_width(0, 44));
    EXPECT_EQ(ui_text_width("?", 44), question);
    EXPECT_EQ(ui_text_width("\t", 44), question);
    EXPECT_EQ(ui_text_width("\xE2\x82\xAC", 44), question);
    EXPECT_EQ(ui_text_width("\x80", 44), question);
    EXPECT_EQ(ui_text_width("\xC3(", 44), ui_text_width("?(", 44));
    // C2 AD is the soft hyphen, a known glyph with no advance, so it must not be counted as a
    // question mark.
    EXPECT_EQ(ui_text_width("\xC2\xAD", 44), 0);
    EXPECT_EQ(ui_text_width("", 44), 0);
    // The advances are added before rounding. Two glyphs of 10.4 pixels make 21 this way, but 20
    // if rounded one by one.
    const double sum = font_glyphs['A' - 32].advance + font_glyphs['W' - 32].advance;
    EXPECT_EQ(ui_text_width("AW", 22), int(22 / 44.0 * sum + 0.5));
}

TEST(UiLineHeight, ScalesTheNativeRow)
{
    EXPECT_EQ(ui_line_height(44), 58);
    EXPECT_EQ(ui_line_height(22), 29);
    // 58 * 16 / 44 is 21.09.
    EXPECT_EQ(ui_line_height(16), 21);
}

class UiDraw : public software_renderer_test {
protected:
    void SetUp() override
    {
        software_renderer_test::SetUp();
        // The atlas is made on the renderer, so the base fixture has to be set up first; TearDown
        // goes the opposite way.
        ASSERT_TRUE(font_atlas_init(renderer));
    }
    void TearDown() override
    {
        font_atlas_free();
        software_renderer_test::TearDown();
    }

    // The picture a call leaves on a black surface.
    template <typename Draw>
    std::vector<uint32_t> drawn(Draw&& draw)
    {
        // Starting from black makes a picture depend on its own call alone, so two results can be
        // compared whole.
        clear(ARGB_BLACK);
        draw();
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = pixel(x, y);
        return pixels;
    }
};

TEST_F(UiDraw, StrangersDrawAsQuestionMarks)
{
    const auto question = drawn([&] { ui_draw_text(renderer, "?", 20, 20, 44, WHITE, 0); });
    for (const char* text : {"\t", "\xE2\x82\xAC", "\x80"}) {
        SCOPED_TRACE(text);
        // This local hides the fixture's width inside the lambda; drawn() still sizes its picture
        // by the member.
        int width = 0;
        EXPECT_EQ(drawn([&] { width = ui_draw_text(renderer, text, 20, 20, 44, WHITE, 0); }), question);
        EXPECT_EQ(width, ui_text_width("?", 44));
    }
    // Both calls clear the surface first, so it does not matter which argument is evaluated first.
    EXPECT_EQ(drawn([&] { ui_draw_text(renderer, "\xC3(", 20, 20, 44, WHITE, 0); }),
              drawn([&] { ui_draw_text(renderer, "?(", 20, 20, 44, WHITE, 0); }));
}

TEST_F(UiDraw, SoftHyphenHasNoWidthButIsDrawn)
{
    EXPECT_EQ(ui_draw_text(renderer, "\xC2\xAD", 20, 20, 44, WHITE, 0), 0);
    // The returned advance is 0, yet ink must appear near the pen position.
    EXPECT_GT(pixels_unlike(ARGB_BLACK, 0, 0, 100, 100), 0);
    clear(ARGB_BLACK);
    // A space and a no-break space (C2 A0) leave no ink anywhere on the surface.
    ui_draw_text(renderer, " \xC2\xA0", 20, 20, 44, WHITE, 0);
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 0, 0, width, height), 0);
}

TEST_F(UiDraw, InkStaysInTheLineAndTakesTheColour)
{
    ui_draw_text(renderer, "Ag", 10, 100, 22, 0xFF0000FF, 0);  // red
    int ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixel(x, y) != ARGB_BLACK) {
                ++ink;
                EXPECT_GE(y, 100);
                EXPECT_LT(y, 100 + ui_line_height(22));
                // The low 16 bits of an ARGB pixel are green and blue; blended glyph edges over
                // black may only vary in red.
                EXPECT_EQ(pixel(x, y) & 0x0000FFFF, 0u) << "only red ink";
            }
    // Without this the loop would also pass when nothing was drawn.
    EXPECT_GT(ink, 50);
}

TEST_F(UiDraw, AlignmentMovesTheLeftEdge)
{
    // A text 101 pixels wide at some size.
    std::string text;
    // Stays 0 until a match is found; after that the !size condition keeps later candidates from
    // replacing it.
    int size = 0;
    for (const char* candidate : {"Settings", "Load state", "Exit game"})
        for (int s = 8; s <= 120 && !size; ++s)
            if (ui_text_width(candidate, s) == 101)
                text = candidate, size = s;
    ASSERT_NE(size, 0);
    const auto left_at_150 = drawn([&] { ui_draw_text(renderer, text.c_str(), 150, 20, size, WHITE, 0); });
    // The odd width pins the rounding: half of 101 is cut to 50, so centring on 200 starts at 150.
    // Right alignment gives 251 - 101 = 150.
    EXPECT_EQ(drawn([&] { ui_draw_text(renderer, text.c_str(), 200, 20, size, WHITE, 1); }), left_at_150);
    EXPECT_EQ(drawn([&] { ui_draw_text(renderer, text.c_str(), 251, 20, size, WHITE, 2); }), left_at_150);
    // An unknown alignment falls back to left.
    EXPECT_EQ(drawn([&] { ui_draw_text(renderer, text.c_str(), 150, 20, size, WHITE, 7); }), left_at_150);
    EXPECT_EQ(ui_draw_text(renderer, nullptr, 150, 20, size, WHITE, 0), 0);
}

TEST_F(UiDraw, RoundedRectangleShrinksItsRadiusToFit)
{
    // The radius is limited to half the shorter side. The insets agree with a circle taken at the
    // middle of the top row: for radius 8, 8 - sqrt(64 - 7.5 * 7.5) is 5.2, hence 5.
    struct case_ {
        int w, h, radius;
        int inset;  // first filled column of the top row, on either side
    } const cases[] = {
        {40, 10, 8, 3},  // radius 5
        {6, 10, 8, 1},   // radius 3
        {40, 20, 0, 0},
        {40, 40, 8, 5},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius);
        clear(ARGB_BLACK);
        ui_fill_rounded_rect(renderer, 50, 50, c.w, c.h, c.radius, WHITE);
        EXPECT_EQ(pixels_unlike(ARGB_WHITE, 50 + c.inset, 50, c.w - 2 * c.inset, 1), 0);
        EXPECT_EQ(pixels_unlike(ARGB_BLACK, 50, 50, c.inset, 1), 0);
        EXPECT_EQ(pixels_unlike(ARGB_BLACK, 50 + c.w - c.inset, 50, c.inset, 1), 0);
        EXPECT_EQ(pixels_unlike(ARGB_BLACK, 50, 50 + c.h - 1, c.inset, 1), 0);
        EXPECT_EQ(pixels_unlike(ARGB_WHITE, 50, 50 + c.h / 2, c.w, 1), 0) << "middle row full";
        EXPECT_EQ(pixels_unlike(ARGB_BLACK, 49, 49, c.w + 2, 1), 0) << "nothing above";
        EXPECT_EQ(pixels_unlike(ARGB_BLACK, 49, 50 + c.h, c.w + 2, 1), 0) << "nothing below";
    }
}

TEST_F(UiDraw, GradientBandsTileTheRectangle)
{
    // There are at most 64 bands and no more than one per row.
    struct case_ {
        int h, bands;
    } const cases[] = {{200, 64}, {10, 10}, {64, 64}, {1, 1}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.h);
        clear(ARGB_WHITE);
        ui_fill_gradient(renderer, 10, 10, 30, c.h, 0xFF000000, 0xFF0000FF);  // black to red
        std::set<uint32_t> colours;
        for (int y = 10; y < 10 + c.h; ++y) {
            colours.insert(pixel(10, y));
            EXPECT_EQ(pixels_unlike(pixel(10, y), 10, y, 30, 1), 0);
        }
        // Even with 64 bands neighbours differ by at least 3 levels of red, so distinct colours
        // count the bands.
        EXPECT_EQ(int(colours.size()), c.bands);
        EXPECT_EQ(pixel(10, 10), ARGB_BLACK);
        // With 64 bands the last red is 255 * 63 / 64 = 251; with a single band it is 0, the top
        // colour.
        EXPECT_EQ(pixel(10, 10 + c.h - 1), 0xFF000000 | (255 * (c.bands - 1) / c.bands) << 16)
            << "one step short of the bottom colour";
        EXPECT_EQ(pixel(10, 9), ARGB_WHITE);
        EXPECT_EQ(pixel(10, 10 + c.h), ARGB_WHITE);
    }
    clear(ARGB_WHITE);
    ui_fill_gradient(renderer, 10, 10, 30, 0, 0xFF000000, 0xFF000000);
    EXPECT_EQ(pixels_unlike(ARGB_WHITE, 0, 0, width, height), 0);
}

TEST_F(UiDraw, FrameIsDrawnInsideTheRectangle)
{
    ui_frame_rect(renderer, 20, 20, 30, 20, 3, WHITE);
    EXPECT_EQ(pixels_unlike(ARGB_WHITE, 20, 20, 30, 3), 0);
    // The bottom strip starts at 20 + 20 - 3 = 37 and the right one at 20 + 30 - 3 = 47; between
    // top and bottom 14 rows remain.
    EXPECT_EQ(pixels_unlike(ARGB_WHITE, 20, 37, 30, 3), 0);
    EXPECT_EQ(pixels_unlike(ARGB_WHITE, 20, 23, 3, 14), 0);
    EXPECT_EQ(pixels_unlike(ARGB_WHITE, 47, 23, 3, 14), 0);
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 23, 23, 24, 14), 0);
    EXPECT_EQ(pixels_unlike(ARGB_BLACK, 19, 19, 32, 1), 0);
}

TEST_F(UiDraw, BlendsOnlyBelowFullAlpha)
{
    SDL_BlendMode mode;
    ui_fill_rect(renderer, 0, 0, 10, 10, 0xFF00FF00);
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);
    EXPECT_EQ(pixel(5, 5), 0xFF00FF00u);
    // 0xFE is the highest alpha that still needs blending.
    ui_fill_rect(renderer, 0, 0, 10, 10, 0xFE00FF00);
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);

    clear(ARGB_WHITE);
    ui_fill_rect(renderer, 0, 0, 10, 10, 0x00000000);  // transparent black
    EXPECT_EQ(pixel(5, 5), ARGB_WHITE);
    ui_fill_rect(renderer, 0, 0, 10, 10, 0x80000000);
    // Black at 128/255 over white leaves 127; one level either way is allowed for rounding. The
    // result is grey, so one channel is enough.
    const uint32_t half = pixel(5, 5) & 0xFF;
    EXPECT_GE(half, 0x7Eu);
    EXPECT_LE(half, 0x80u);
}

}  // namespace
