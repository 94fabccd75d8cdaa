// Per-frame cost of the picture and of text, on SDL's software renderer over
// a surface (no display needed). Run by hand:
//   build/release/bench/frontend_picture/bench_frontend_picture
// Reports grading alone and grading with the upload of one 320 x 240 frame,
// and drawing a 40-line page of text (measuring it, and drawing it).
#include <chrono>
#include <cstdio>
#include <random>

#include <SDL.h>

#include "frontend/host/crt_effects.h"
#include "frontend/ui/font_atlas.h"
#include "frontend/base/frontend_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/host/video_output.h"

namespace {

constexpr double SECONDS_PER_CASE = 0.5;

// Microseconds per call of f, over about SECONDS_PER_CASE.
template <typename F>
double microseconds_per_call(F&& f)
{
    using clock = std::chrono::steady_clock;
    // Counts calls that were actually made, since the loop runs in whole batches and overshoots
    // the target time.
    uint64_t calls = 0;
    const auto start = clock::now();
    double elapsed = 0;
    while (elapsed < SECONDS_PER_CASE) {
        // Sixteen calls go between two clock reads, so the cost of reading the clock is spread
        // thin even when f is very short.
        for (int i = 0; i < 16; ++i, ++calls)
            f();
        // Measured from the first call each time, not added up per batch, so no time between
        // batches is lost.
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    }
    // For example, 800 calls in 0.5 s give 0.5 * 1e6 / 800 = 625 us per call.
    return elapsed * 1e6 / double(calls);
}

// clang-format off
constexpr const char* page_lines[] = {
    "Display", "Scale mode: Fit to screen", "Aspect: Game's aspect ratio",
    "Filter: Nearest (sharp)", "Scanlines: 30%", "Mask: Shadow mask", "Mask strength: 30%",
    "Brightness: 100%", "Gamma: 1.00", "Border: Gradient wallpaper", "Rotation: 0",
    "Volume: 80%", "Latency: 64 ms", "Rewind history: 64 MiB",
    "P1 Up  P1 Down  P1 Left  P1 Right  P1 Shot  P1 Bomb",
    "The quick brown fox jumps over the lazy dog 0123456789",
    "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65 \xC3\x86gir \xC3\x98re \xC3\x85land",
};
// clang-format on

}  // namespace

int main()
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    // A null surface skips this call, so the single check below covers a failure of either step.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no software renderer: %s\n", SDL_GetError());
        return 1;
    }

    game_adapter adapter{};
    adapter.id = "bench";
    adapter.width = 320;
    adapter.height = 240;
    adapter.aspect = 4.0 / 3.0;
    // fe keeps a pointer to this local, which therefore has to live until the last call that goes
    // through fe.
    fe.adapter = &adapter;
    fe.renderer = renderer;
    fe.settings.brightness = 110;
    fe.settings.gamma = 120;
    if (!video_create_picture()) {
        std::fprintf(stderr, "no picture texture: %s\n", SDL_GetError());
        return 1;
    }
    // The fixed seed gives the same noise in every run, so figures from two builds compare like
    // with like. The mask below leaves the top byte of each pixel zero.
    std::mt19937 rng(3);
    for (int i = 0; i < 320 * 240; ++i)
        fe.frame_xrgb[i] = rng() & 0xFFFFFF;

    std::printf("320x240 frame: grading only        %8.1f us\n",
                microseconds_per_call([] { grade_picture(fe.frame_xrgb, fe.frame_graded, 320 * 240, fe.gamma_lut); }));
    // Less the grading-only figure above, this leaves roughly the cost of the upload.
    std::printf("320x240 frame: grading and upload  %8.1f us\n", microseconds_per_call([] { video_update_texture(); }));

    if (!font_atlas_init(renderer)) {
        std::fprintf(stderr, "font atlas failed\n");
        return 1;
    }
    constexpr int line_count = 40, size = 22;
    // The table has 17 entries, so the 40 lines are two full passes and the first six entries
    // again.
    constexpr int lines_in_table = sizeof page_lines / sizeof page_lines[0];
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so the pair C3 A9 adds one.
    int glyphs = 0;
    for (int i = 0; i < line_count; ++i)
        for (const char* p = page_lines[i % lines_in_table]; *p; ++p)
            glyphs += (*p & 0xC0) != 0x80;
    const int line = ui_line_height(size);
    std::printf("40-line page (%d characters, size %d):\n", glyphs, size);
    std::printf("  measuring                         %8.1f us\n", microseconds_per_call([&] {
                    // volatile forces every store to the sum, so the compiler can't drop the
                    // additions as unused.
                    volatile int sum = 0;
                    for (int i = 0; i < line_count; ++i)
                        sum = sum + ui_text_width(page_lines[i % lines_in_table], size);
                }));
    std::printf("  drawing                           %8.1f us\n", microseconds_per_call([&] {
                    for (int i = 0; i < line_count; ++i)
                        ui_draw_text(renderer, page_lines[i % lines_in_table], 20, 10 + i * line, size, 0xFFE0E0E0, 0);
                    // SDL may queue draw commands instead of running them at once. Flushing inside
                    // the timed call makes each page pay for its own drawing.
                    SDL_RenderFlush(renderer);
                }));

    // Teardown runs from dependents to owners: textures go while their renderer still exists, and
    // the surface goes last because the software renderer draws into it.
    font_atlas_free();
    video_destroy_textures();
    video_free_buffers();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return 0;
}
