/*
 * Checks the window size worked out from a picture's line count, aspect ratio, scale and rotation,
 * and how far the scale drops for the window to fit a desktop.
 */
#include "frontend/host/window_size.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowSize, RotationAndDesktopFit)
{
    struct Case {
        int32_t scale, rotation, desktop_w, desktop_h;
        // Rotations 1 and 3 swap the sides, so the height tested against the desktop is the
        // picture's width: 320 x 3 = 960.
        int32_t w, h, final_scale;
    } cases[] = {
        {3, 0, 4000, 4000, 960, 720, 3}, {3, 3, 4000, 4000, 720, 960, 3},
        {3, 3, 1366, 768, 480, 640, 2},   // 960 high reaches 768 - 79
        {3, 3, 1920, 1080, 720, 960, 3},  // 960 is below 1001
        {8, 0, 1280, 800, 960, 720, 3},   // 720 is just below 800 - 79
        {1, 0, 320, 240, 320, 240, 1},    // never below 1
        {2, 1, 1000, 560, 240, 320, 1},   // 640 high reaches 560 - 79
    };
    for (const Case& c : cases) {
        // A copy, because the call writes the reduced scale back through the pointer.
        int32_t scale = c.scale;
        window_size s = fe_fit_window(240, 4.0 / 3.0, &scale, c.rotation, c.desktop_w, c.desktop_h);
        EXPECT_EQ(s.w, c.w) << c.scale << " " << c.desktop_w;
        EXPECT_EQ(s.h, c.h) << c.scale << " " << c.desktop_w;
        EXPECT_EQ(scale, c.final_scale) << c.scale << " " << c.desktop_w;
    }
    const window_size odd = fe_window_size(224, 1.3, 1, 0);
    EXPECT_EQ(odd.w, 291);  // 291.2 rounds down
    EXPECT_EQ(odd.h, 224);
}

}  // namespace
