// The picture's road: placement, grading, the overlays and their caching, on
// the software renderer with the test adapter's marked picture.
#include <vector>

#include "frontend/host/crt_effects.h"
#include "frontend/host/picture_layout.h"
#include "frontend/host/video_output.h"
#include "frontend_fixture.h"
#include "software_renderer.h"

namespace {

// Follows the picture from its geometry to the screen, first through the layout and effect
// functions alone, then through the video output as a whole. The fixture puts an adapter, a
// renderer and settings into the shared fe state before the picture is created. A frame then goes
// into fe.frame_xrgb, by a fetch or by hand, is graded and uploaded by video_update_texture, and
// is placed with its overlays by video_place_picture. Tests change settings between these calls
// and look at output pixels, or at the cached textures to see whether they were rebuilt.
bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(PictureLayout, RectangleInTheArea)
{
    // The rectangle is the unturned one, centred, to be rotated about its middle: in 1280 x 720 a
    // turned picture covers 540 x 720, given as 720 x 540 at (280, 90). Integer scaling takes the
    // largest whole factor that fits, so width 1000 allows 1000 / 320 = 3. The factor never falls
    // below 1; in a 200 x 100 area the picture overhangs and its corner turns negative, (200 -
    // 320) / 2 = -60.
    struct case_ {
        const char* name;
        int scale_mode, aspect_mode, rotation, area_w, area_h;
        SDL_Rect expected;
    } const cases[] = {
        {"fit", 0, 0, 0, 1920, 1080, {240, 0, 1440, 1080}},
        {"fit turned", 0, 0, 3, 1280, 720, {280, 90, 720, 540}},
        {"fit narrow", 0, 0, 0, 800, 1080, {0, 240, 800, 600}},
        {"fit square pixels", 0, 1, 0, 1920, 1080, {240, 0, 1440, 1080}},
        {"fit, unknown mode", 7, 0, 0, 1920, 1080, {240, 0, 1440, 1080}},
        {"integer square pixels", 1, 1, 0, 1920, 1080, {320, 60, 1280, 960}},
        {"integer display aspect", 1, 0, 0, 1920, 1080, {320, 60, 1280, 960}},
        {"integer, width limits", 1, 1, 0, 1000, 1080, {20, 180, 960, 720}},
        {"integer turned", 1, 1, 1, 1920, 1080, {480, 180, 960, 720}},
        {"integer in a small area", 1, 1, 0, 200, 100, {-60, -70, 320, 240}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const picture_geometry picture{320, 240, 4.0 / 3.0, c.scale_mode, c.aspect_mode, c.rotation};
        const SDL_Rect r = picture_rect_in_area(picture, c.area_w, c.area_h);
        EXPECT_TRUE(same_rect(r, c.expected)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // A display aspect that is not the pixels' own: integer scaling keeps
    // the height a whole multiple only.
    const picture_geometry wide{320, 240, 16.0 / 9.0, 1, 0, 0};
    // The factor is 1080 / 240 = 4, giving height 960. The width 960 * 16 / 9 = 1706.7 is rounded
    // to 1707, and the left edge 106.5 is cut to 106.
    const SDL_Rect r = picture_rect_in_area(wide, 1920, 1080);
    EXPECT_TRUE(same_rect(r, {106, 60, 1707, 960})) << r.x << " " << r.w;
}

TEST(PictureLayout, FittedBox)
{
    // The box's own offset is added after centring, and the width is cut here, not rounded: 200 *
    // 4 / 3 = 266.7 becomes 266, and x is 10 + (400 - 266) / 2 = 77. With an odd rotation the
    // turned shape has to fit the box, while the result again holds the unturned sides.
    struct case_ {
        int x, y, w, h, rotation;
        SDL_Rect expected;
    } const cases[] = {
        {0, 0, 400, 400, 0, {0, 50, 400, 300}},
        {10, 20, 400, 200, 0, {77, 20, 266, 200}},
        {0, 0, 400, 400, 1, {0, 50, 400, 300}},    // drawn turned: 300 wide, 400 high
        {0, 0, 400, 200, 3, {100, 25, 200, 150}},  // drawn 150 wide, 200 high
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " q" << c.rotation);
        const SDL_Rect r = fitted_picture_rect(c.x, c.y, c.w, c.h, 4.0 / 3.0, c.rotation);
        EXPECT_TRUE(same_rect(r, c.expected)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

TEST(CrtEffects, GradingTable)
{
    // Gamma 200 is a square root on the 0 to 1 scale: 64 gives 255 * sqrt(64 / 255) = 127.7, so
    // 128. Brightness is a percentage with rounding and a ceiling: at 150, 169 gives 253.5 and so
    // 254, while 255 would pass the top and stays 255.
    struct case_ {
        int brightness, gamma, in, out;
    } const cases[] = {
        {100, 200, 1, 16},    {100, 200, 64, 128},  {100, 200, 128, 181}, {100, 200, 192, 221}, {150, 100, 128, 192},
        {150, 100, 169, 254}, {150, 100, 170, 255}, {150, 100, 255, 255}, {50, 100, 255, 128},  {100, 50, 128, 64},
    };
    uint8_t lut[256];
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << "/" << c.gamma << " " << c.in);
        build_gamma_lut(lut, c.brightness, c.gamma);
        EXPECT_EQ(lut[c.in], c.out);
    }
    // Neutral settings must leave levels untouched; the drawing tests below count on it for their
    // exact colours.
    build_gamma_lut(lut, 100, 100);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(lut[i], i);
}

TEST(CrtEffects, MaskTexels)
{
    EXPECT_EQ(mask_dim_level(0), 255);
    EXPECT_EQ(mask_dim_level(30), 205);
    EXPECT_EQ(mask_dim_level(50), 171);
    // Full strength still lets a third of the light through, 85 of 255.
    EXPECT_EQ(mask_dim_level(100), 85);
    EXPECT_EQ(scanline_alpha(100), 255);
    // One percent of 255 is 2.55, cut to 2.
    EXPECT_EQ(scanline_alpha(1), 2);

    // 0xCD is the dim level 205. The grille depends on the column modulo 3 alone. The shadow mask
    // also shifts its colours between rows and darkens row 1 to nine tenths: 255 becomes 229
    // (0xE5) and 205 becomes 184 (0xB8). The slot mask has staggered gaps where all three channels
    // are dim, at (4, 1) and at (1, 3), while (1, 1) and (5, 3) stay lit.
    struct case_ {
        int mask, x, y;
        uint32_t texel;  // at strength 30 (dim level 205)
        // clang-format off
    } const cases[] = {
        {crt_mask_aperture_grille, 0, 0, 0xFFFFCDCD}, {crt_mask_aperture_grille, 1, 3, 0xFFCDFFCD},
        {crt_mask_aperture_grille, 5, 1, 0xFFCDCDFF},
        {crt_mask_shadow, 0, 1, 0xFFE5B8B8}, {crt_mask_shadow, 2, 2, 0xFFCDFFCD},
        {crt_mask_shadow, 0, 2, 0xFFCDCDFF}, {crt_mask_shadow, 1, 0, 0xFFCDFFCD},
        {crt_mask_slot, 0, 0, 0xFFFFCDCD}, {crt_mask_slot, 4, 2, 0xFFCDFFCD},
        {crt_mask_slot, 1, 1, 0xFFCDFFCD}, {crt_mask_slot, 4, 1, 0xFFCDCDCD},
        {crt_mask_slot, 1, 3, 0xFFCDCDCD}, {crt_mask_slot, 5, 3, 0xFFCDCDFF},
    };
    // clang-format on
    std::vector<uint32_t> texels(6 * 4);
    for (const case_& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " (" << c.x << "," << c.y << ")");
        fill_mask_texels(texels.data(), 6, 4, c.mask, 30);
        EXPECT_EQ(texels[c.y * 6 + c.x], c.texel);
    }
    // Two texels per picture line, a clear one followed by an opaque black one.
    uint32_t scanlines[4];
    fill_scanline_texels(scanlines, 2);
    EXPECT_EQ(scanlines[0], 0u);
    EXPECT_EQ(scanlines[1], 0xFF000000u);
    EXPECT_EQ(scanlines[3], 0xFF000000u);
}

// The test adapter's first edition hosted on a 1280 x 720 software renderer.
class VideoOutput : public frontend_test, protected software_canvas {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        ASSERT_TRUE(open(1280, 720)) << SDL_GetError();
        // A copy, so that a test can swap callbacks or change the height without touching the
        // shared edition. fe.adapter points at this member.
        adapter = test_adapter_editions()[0];
        fe.adapter = &adapter;
        fe.renderer = renderer;
        // The display defaults that matter here; the rest are 0.
        fe.settings.brightness = 100;
        fe.settings.gamma = 100;
        fe.settings.mask_strength = 30;
        // Takes no arguments: the adapter, renderer and settings it works from have to be in fe by
        // now.
        ASSERT_TRUE(video_create_picture());
    }
    void TearDown() override
    {
        // Textures go before their renderer, since SDL destroys a renderer's textures along with
        // it and the pointers in fe would be left dangling.
        video_destroy_textures();
        video_free_buffers();
        close();
        frontend_test::TearDown();
    }

    // A picture of one XRGB colour, fetched and uploaded.
    void show_plain(uint32_t xrgb)
    {
        // Writes the frame buffer directly, past the adapter, so the colour is known before
        // grading.
        for (int i = 0; i < adapter.width * adapter.height; ++i)
            fe.frame_xrgb[i] = xrgb;
        video_update_texture();
    }
    void draw(bool dim = false)
    {
        clear(0xFF000000);
        video_place_picture(width, height, dim);
    }

    game_adapter adapter;
};

TEST_F(VideoOutput, FetchWidensRgb555AndGradesIt)
{
    // Without the 32-bit callback the fetch falls back to the RGB555 one.
    adapter.get_frame_xrgb8888 = nullptr;
    adapter.get_frame_rgb555 = [](uint16_t* pixels) {
        pixels[0] = 0x7FFF;
        pixels[1] = 0x8000;
        pixels[2] = 0x4210;  // 16 in every field
        pixels[3] = 0x7C00;
    };
    fe_fetch_frame();
    EXPECT_EQ(fe.frame_xrgb[0], 0x00FFFFFFu);
    EXPECT_EQ(fe.frame_xrgb[1], 0u);
    // Five bits are widened by repeating their top bits: 16 gives 16 << 3 | 16 >> 2 = 132, or
    // 0x84. That way 31 reaches 255 and 0 stays 0. Bit 15 is ignored, as pixel 1 shows.
    EXPECT_EQ(fe.frame_xrgb[2], 0x00848484u);
    EXPECT_EQ(fe.frame_xrgb[3], 0x00FF0000u);
    video_update_texture();
    // Grading also fills in the alpha byte that the fetched pixels leave at 0.
    EXPECT_EQ(fe.frame_graded[0], 0xFFFFFFFFu);
    EXPECT_EQ(fe.frame_graded[1], 0xFF000000u);
    EXPECT_EQ(fe.gamma_lut_dirty, 0);

    // The RGB555 callback is still set, so this also shows that the 32-bit one takes precedence.
    adapter.get_frame_xrgb8888 = test_adapter_editions()[0].get_frame_xrgb8888;
    fe_fetch_frame();
    EXPECT_EQ(fe.frame_xrgb[0], TEST_MARKER_TOP_LEFT);
    fe.settings.brightness = 150;
    // The table is rebuilt only when this flag is set, and the upload clears it. With the new
    // table 0x80 becomes 128 * 1.5 = 192, or 0xC0.
    fe.gamma_lut_dirty = 1;
    fe.frame_xrgb[0] = 0x00808080;
    video_update_texture();
    EXPECT_EQ(fe.frame_graded[0], 0xFFC0C0C0u);
}

TEST_F(VideoOutput, PictureFillsItsRectangleAndDims)
{
    show_plain(0x00FFFFFF);
    draw();
    // Fit into 1280 x 720: (160, 0, 960, 720).
    EXPECT_EQ(pixel(159, 360), 0xFF000000u);
    EXPECT_EQ(pixels_unlike(0xFFFFFFFF, 160, 0, 960, 720), 0);
    // 160 + 960 = 1120 is the first column to the right of the picture.
    EXPECT_EQ(pixel(1120, 360), 0xFF000000u);
    draw(true);
    EXPECT_EQ(pixel(640, 360), 0xFF5A5A64u);
    // Dimming belongs to a single call and must not carry over into the next.
    draw(false);
    EXPECT_EQ(pixel(640, 360), 0xFFFFFFFFu);
}

TEST_F(VideoOutput, TurnedPicturePutsTheCornersWhereTheScreenshotDoes)
{
    fe_fetch_frame();
    video_update_texture();
    // Rotation counts clockwise quarter turns: after one, the picture's bottom left corner is at
    // the top left of the output.
    struct case_ {
        int rotation;
        uint32_t top_left, top_right, bottom_left;
    } const cases[] = {
        {0, TEST_MARKER_TOP_LEFT, TEST_MARKER_TOP_RIGHT, TEST_MARKER_BOTTOM_LEFT},
        {1, TEST_MARKER_BOTTOM_LEFT, TEST_MARKER_TOP_LEFT, TEST_MARKER_BOTTOM_RIGHT},
        {2, TEST_MARKER_BOTTOM_RIGHT, TEST_MARKER_BOTTOM_LEFT, TEST_MARKER_TOP_RIGHT},
        {3, TEST_MARKER_TOP_RIGHT, TEST_MARKER_BOTTOM_RIGHT, TEST_MARKER_TOP_LEFT},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.rotation);
        fe.settings.rotation = c.rotation;
        draw();
        // Drawn: 960 x 720 at x 160 unturned, 540 x 720 at x 370 turned.
        const int left = c.rotation & 1 ? 370 : 160, right = c.rotation & 1 ? 909 : 1119;
        // Sampling three pixels inside the corner keeps clear of the edge. The markers carry no
        // alpha, hence the OR.
        EXPECT_EQ(pixel(left + 3, 3), 0xFF000000 | c.top_left);
        EXPECT_EQ(pixel(right - 3, 3), 0xFF000000 | c.top_right);
        EXPECT_EQ(pixel(left + 3, 716), 0xFF000000 | c.bottom_left);
        EXPECT_EQ(pixel(left - 2, 360), 0xFF000000u);
    }
}

TEST_F(VideoOutput, MaskModulatesThePictureTexelForPixel)
{
    // On a white picture the output is the mask's own texel.
    show_plain(0x00FFFFFF);
    fe.settings.mask = crt_mask_shadow;
    fe.settings.mask_strength = 30;
    draw();
    // The mask starts at the rectangle's corner (160, 0), one texel a pixel.
    EXPECT_EQ(pixel(160, 1), 0xFFE5B8B8u);
    EXPECT_EQ(pixel(162, 2), 0xFFCDFFCDu);
    // Column 163 is the mask's column 3, where the three-colour pattern starts over with red.
    EXPECT_EQ(pixel(163, 0), 0xFFFFCDCDu);
    ASSERT_NE(fe.mask_texture, nullptr);
    int w, h;
    SDL_QueryTexture(fe.mask_texture, nullptr, nullptr, &w, &h);
    // The mask has the size of the output rectangle, not of the 320 x 240 picture; scaling it
    // would blur the pattern.
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
}

TEST_F(VideoOutput, ScanlinesDarkenEveryOtherHalfLine)
{
    show_plain(0x00FFFFFF);
    fe.settings.scanlines = 100;
    draw();
    Uint8 alpha;
    ASSERT_NE(fe.scanline_texture, nullptr);
    SDL_GetTextureAlphaMod(fe.scanline_texture, &alpha);
    EXPECT_EQ(alpha, 255);
    int w, h;
    SDL_QueryTexture(fe.scanline_texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 1);
    // Two texels for each of the 240 picture lines.
    EXPECT_EQ(h, 480);
    // Each picture line is 3 output rows: the middle of its first half is
    // clear, the middle of its second half dark.
    EXPECT_GT(pixel(640, 300) & 0xFF, pixel(640, 301) & 0xFF);
    fe.settings.scanlines = 1;
    draw();
    SDL_GetTextureAlphaMod(fe.scanline_texture, &alpha);
    EXPECT_EQ(alpha, 2);
}

TEST_F(VideoOutput, MaskIsRebuiltOnlyForANewSizeOrMaskSettings)
{
    show_plain(0x00FFFFFF);
    fe.settings.mask = crt_mask_aperture_grille;
    // A rebuilt texture starts with white colour modulation; a kept one keeps
    // the mark set here.
    auto mark = [&] { SDL_SetTextureColorMod(fe.mask_texture, 1, 2, 3); };
    auto kept = [&] {
        // Starting from zeros makes a failed query count as not kept.
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetTextureColorMod(fe.mask_texture, &r, &g, &b);
        return r == 1 && g == 2 && b == 3;
    };
    draw();
    ASSERT_NE(fe.mask_texture, nullptr);
    mark();
    fe.settings.scanlines = 50;
    draw();
    fe.settings.scanlines = 0;
    draw();
    EXPECT_TRUE(kept()) << "toggling scanlines";
    fe.settings.mask = 0;
    draw();
    // The marked texture would turn the picture almost black if it were still drawn.
    EXPECT_EQ(pixel(640, 360), 0xFFFFFFFFu) << "mask off is not drawn";
    fe.settings.mask = crt_mask_aperture_grille;
    draw();
    EXPECT_TRUE(kept()) << "mask off and on again";
    video_place_picture(1000, 600, false);
    EXPECT_FALSE(kept()) << "new size";
    // The first two cache entries are the rectangle's size: height 600 at 4:3 gives width 800.
    EXPECT_EQ(fe.mask_cache[0], 800);
    EXPECT_EQ(fe.mask_cache[1], 600);
    // The rebuild wiped the mark, so it has to be set again before the next check.
    mark();
    video_place_picture(1000, 600, false);
    EXPECT_TRUE(kept()) << "same size again";
    fe.settings.mask_strength = 60;
    video_place_picture(1000, 600, false);
    EXPECT_FALSE(kept()) << "new strength";
    mark();
    // Turned, the picture covers 450 x 600, so its rectangle becomes 600 x 450 and the 800 x 600
    // mask no longer fits.
    fe.settings.rotation = 1;
    video_place_picture(1000, 600, false);
    EXPECT_FALSE(kept()) << "rotation parity changes the rectangle";
}

TEST_F(VideoOutput, ResizeDropsTheOverlaysAndClearShowsBlack)
{
    show_plain(0x00FFFFFF);
    fe.settings.mask = crt_mask_slot;
    fe.settings.scanlines = 20;
    draw();
    ASSERT_NE(fe.mask_texture, nullptr);
    ASSERT_NE(fe.scanline_texture, nullptr);
    // Cleared by hand, so that the 1 found below can only come from the resize.
    fe.gamma_lut_dirty = 0;
    adapter.height = 224;
    ASSERT_TRUE(video_resize_picture());
    EXPECT_EQ(fe.mask_texture, nullptr);
    EXPECT_EQ(fe.scanline_texture, nullptr);
    EXPECT_EQ(fe.gamma_lut_dirty, 1);
    video_clear_picture();
    // Draws without a new upload: the black has to come from video_clear_picture. It also
    // recreates the dropped overlays.
    draw();
    int h;
    SDL_QueryTexture(fe.scanline_texture, nullptr, nullptr, nullptr, &h);
    // Two texels for each of the 224 new lines.
    EXPECT_EQ(h, 448);
    EXPECT_EQ(pixel(640, 360), 0xFF000000u);
}

TEST_F(VideoOutput, FilterSetsTheScaling)
{
    SDL_ScaleMode mode;
    SDL_GetTextureScaleMode(fe.picture_texture, &mode);
    EXPECT_EQ(mode, SDL_ScaleModeNearest);
    fe.settings.filter = 1;
    // The setting alone is not enough; this call applies it to the texture that already exists.
    video_apply_filter();
    SDL_GetTextureScaleMode(fe.picture_texture, &mode);
    EXPECT_EQ(mode, SDL_ScaleModeLinear);
}

}  // namespace
