// Every kernel against the reference, pixel for pixel, over small draws in
// the corners of video memory: overlapping source and destination, flips,
// source rows wrapping, the right source edge, clip edges and windows that
// reach past video memory.
#include <gtest/gtest.h>

#include <random>

#include "blit_reference.h"
#include "kernel_catalog.h"
#include "vram_fixture.h"

namespace {

// One draw and its window. The destinations here fall inside the saved work area once clipped, so
// comparing that area covers what they should draw.
struct geometry {
    const char* what;
    uint32_t src_x, src_y;
    int32_t dst_x, dst_y;
    uint32_t width, height;
    clip_rect clip;
};

// Bounds are inclusive and ordered min_x, max_x, min_y, max_y.
constexpr clip_rect whole{0, 8191, 0, 4095};

// The two draws at column 8180 differ by one pixel: 12 columns end at 8191 and fit, 13 would need
// column 8192. The inside-out window has its minimum above its maximum, so no pixel can lie in it.
const geometry geometries[] = {
    {"apart", 2, 3, 40, 20, 17, 9, whole},
    {"one pixel right of its source", 5, 5, 6, 5, 20, 6, whole},
    {"overlap down and left", 10, 10, 7, 12, 15, 8, whole},
    {"overlap down and right", 4, 4, 8, 6, 12, 12, whole},
    {"four right of its source", 20, 30, 24, 30, 30, 3, whole},
    {"source rows wrap", 3, 4090, 50, 20, 12, 12, whole},
    {"clipped on every side", 0, 0, 20, 10, 30, 25, {25, 40, 15, 28}},
    {"source ends at column 8191", 8180, 2, 30, 30, 12, 5, whole},
    {"source runs past column 8191", 8180, 2, 30, 30, 13, 5, whole},
    {"window past the top left", 1, 1, -5, -3, 20, 10, {-32, 351, -32, 271}},
    {"window past the bottom right", 0, 0, 8185, 4090, 20, 10, {8000, 8300, 4000, 4200}},
    {"window inside out", 0, 0, 10, 10, 8, 8, {30, 20, 30, 20}},
    {"one pixel", 8191, 4095, 0, 0, 1, 1, whole},
};

// The index follows the order of save_work_area, 160 pixels to a row. Pixel 7780 is 48 * 160 +
// 100: the first row of the lower band, 4080, and column 8128 + 4 = 8132. Both vectors must have
// the same length.
std::string first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "work-area pixel " + std::to_string(i) + ": got " + std::to_string(got[i]) + ", want "
                   + std::to_string(want[i]);
    return {};
}

TEST(KernelDifferential, EveryKernelMatchesTheReference)
{
    pixel_bitmap& vram = shared_vram();
    // The fixed seed repeats the same pixels, alphas and tints on each run, so a reported failure
    // can be reproduced.
    std::mt19937 rng(12345);
    fill_work_area(vram, rng);
    const std::vector<uint32_t> start = save_work_area(vram);

    for (const kernel_case& kernel : all_kernels()) {
        for (const geometry& g : geometries) {
            for (uint8_t flip_y = 0; flip_y < 2; ++flip_y) {
                ref_draw args;
                args.src_x = g.src_x;
                args.src_y = g.src_y;
                args.dst_x = g.dst_x;
                args.dst_y = g.dst_y;
                args.width = g.width;
                args.height = g.height;
                args.flip_y = flip_y;
                args.src_alpha = uint8_t(rng() % 32);
                args.dst_alpha = uint8_t(rng() % 32);
                for (uint8_t& t : args.tint)
                    t = uint8_t(rng() % 64);

                // Video memory is both source and destination, so where the two overlap a kernel
                // reads its own output, and the reference must do so in the same order.
                kernel.run(vram, g.clip, vram.pixels, args);
                const std::vector<uint32_t> got = save_work_area(vram);
                // The reference has to start from the pixels the kernel saw; without this restore
                // it would draw over the kernel's result.
                restore_work_area(vram, start);
                reference_draw(vram, g.clip, vram.pixels, kernel.reference(args));
                const std::vector<uint32_t> want = save_work_area(vram);
                restore_work_area(vram, start);

                if (got != want)
                    ADD_FAILURE() << kernel.name << ", " << g.what << ", flip_y " << int(flip_y) << ": "
                                  << first_difference(got, want);
            }
        }
    }
    // The bitmap is shared with other tests, which expect to find zeros.
    clear_work_area(vram, 0);
}

}  // namespace
