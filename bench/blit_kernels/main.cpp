// Pixels per second of each draw-kernel family at three sprite sizes, with
// memcpy of the same rows as the yardstick. Run by hand:
//   build/rel/bench/blit_kernels/bench_blit_kernels
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "blitter/blit_kernel.h"
#include "blitter/pixel_bitmap.h"

namespace {

// Each entry of the table in main sets just one of copy and kernel, since the two function types
// take different arguments; the draw lambda picks by testing copy for null.
struct family {
    const char* name;
    blit_copy_fn copy;
    blit_kernel_fn kernel;
};

struct size {
    uint32_t width, height;
};

constexpr size sizes[] = {{16, 16}, {64, 64}, {320, 240}};
constexpr double SECONDS_PER_CASE = 0.3;

// Draws sprite-sized rectangles from the source band (rows 0-1023) to the
// destination band (rows 2048 on), moving along so that caches see a
// realistic spread of rows.
template <typename Draw>
double pixels_per_second(uint32_t w, uint32_t h, Draw&& draw)
{
    using clock = std::chrono::steady_clock;
    // Using 7680 of the 8192 columns leaves room for the 17-pixel shift of the destination: at
    // width 320, across is 24, the last sx is 7360 and the right edge drawn is 7360 + 17 + 319 =
    // 7696.
    const uint32_t across = 7680 / w, down = 1024 / h;
    uint64_t pixels = 0;
    uint32_t n = 0;
    const auto start = clock::now();
    double elapsed = 0;
    while (elapsed < SECONDS_PER_CASE) {
        // Reading the clock once per 64 draws keeps its cost small beside the 16x16 draws. The
        // last burst may overrun the time limit, but both its pixels and its time count.
        for (int burst = 0; burst < 64; ++burst, ++n) {
            const uint32_t sx = (n % across) * w, sy = ((n / across) % down) * h;
            draw(sx, sy, int32_t(sx + 17), int32_t(2048 + sy));
            pixels += uint64_t(w) * h;
        }
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    }
    return double(pixels) / elapsed;
}

}  // namespace

int main()
{
    pixel_bitmap vram(8192, 4096);
    std::mt19937 rng(1);
    // Sprite-like sources: random colours, opaque except for ragged
    // transparent runs.
    for (size_t i = 0; i < size_t(8192) * 4096; ++i) {
        const size_t x = i % 8192, y = i / 8192;
        // The random 0 to 3 frays the edges of a fixed pattern: at x = 0, y = 0 the sum is a hole
        // unless the random part is 3.
        const bool hole = ((x * 7 + y * 3 + (rng() & 3)) % 16) < 3;
        vram.pixels[i] = (rng() & 0x00F8F8F8u) | (hole ? 0 : PIXEL_OPAQUE);
    }
    const clip_rect whole{0, 8191, 0, 4095};
    const uint8_t tint[3] = {40, 20, 28};

    // A table index is a base plus 8 * d plus s, as in the labels: s3 d3 opaque is 128 + 24 + 3 =
    // 155. Transparent bases lie 64 above opaque ones, tinted bases 256 above untinted.
    const family families[] = {
        {"copy opaque", blit_copy_opaque, nullptr},
        {"copy transparent", blit_copy_transparent, nullptr},
        {"copy opaque flip-x", blit_copy_opaque_flip_x, nullptr},
        {"tint copy transparent", nullptr, blit_tint_transparent},
        {"blend s0 d4 transparent", nullptr, blit_kernel_table[192 + 8 * 4 + 0]},
        {"blend s3 d3 opaque", nullptr, blit_kernel_table[128 + 8 * 3 + 3]},
        {"blend s5 d2 transparent", nullptr, blit_kernel_table[192 + 8 * 2 + 5]},
        {"tinted blend s0 d4 transparent", nullptr, blit_kernel_table[448 + 8 * 4 + 0]},
        {"tinted blend s1 d6 opaque", nullptr, blit_kernel_table[384 + 8 * 6 + 1]},
    };

    std::printf("%-32s %14s %14s %14s  (million pixels per second)\n", "", "16x16", "64x64", "320x240");
    std::printf("%-32s", "memcpy of the rows");
    for (const size& s : sizes)
        std::printf(" %14.0f",
                    pixels_per_second(s.width, s.height, [&](uint32_t sx, uint32_t sy, int32_t dx, int32_t dy) {
                        // Rows lie 8192 pixels apart, so each is copied by itself. The source and
                        // destination bands do not overlap, as memcpy requires.
                        for (uint32_t r = 0; r < s.height; ++r)
                            std::memcpy(vram.pixels + size_t(dy + r) * 8192 + dx,
                                        vram.pixels + size_t(sy + r) * 8192 + sx, s.width * 4);
                    }) / 1e6);
    std::printf("\n");
    for (const family& f : families) {
        std::printf("%-32s", f.name);
        for (const size& s : sizes) {
            const double rate =
                pixels_per_second(s.width, s.height, [&](uint32_t sx, uint32_t sy, int32_t dx, int32_t dy) {
                    if (f.copy)
                        f.copy(&vram, &whole, vram.pixels, sx, sy, dx, dy, s.width, s.height, 0);
                    else
                        f.kernel(&vram, &whole, vram.pixels, sx, sy, dx, dy, s.width, s.height, 0, 16, 20, tint);
                });
            std::printf(" %14.0f", rate / 1e6);
        }
        std::printf("\n");
    }
    return 0;
}
