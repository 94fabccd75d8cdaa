// Save states and rewind deltas of the whole board: save and load time and
// payload size with main RAM and video memory empty, with random main RAM,
// and with a quarter of the video tiles drawn; then snapshot and restore
// time and delta size with 64 RAM pages and 256 tiles changed a step. Each
// time is the best of the runs.
//   bench_board_persistence SET [RUNS]
// SET: a ROM set of the first edition, such as the board tests' synthetic
// tormek.zip (build/release/tests/board/tormek.zip).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "board/board_frame.h"
#include "board/board_state.h"
#include "board/rewind.h"
#include "board/save_state.h"

namespace {

using clock_type = std::chrono::steady_clock;

template <typename Work>
double best_ms(int runs, Work work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = clock_type::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    return best;
}

void draw_tile(board_state& b, uint32_t tile, std::mt19937& rng)
{
    uint32_t* origin = b.blitter.vram->pixels + size_t(tile / 256) * 32 * EP1C12_VRAM_WIDTH + size_t(tile % 256) * 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            origin[size_t(y) * EP1C12_VRAM_WIDTH + size_t(x)] = rng() | 0x20000000;
    const int32_t x = int32_t(tile % 256) * 32, y = int32_t(tile / 256) * 32;
    ep1c12_mark_dirty(b.blitter, x, y, x + 31, y + 31);
}

void measure_states(board_state& b, const char* what, int runs)
{
    state_stream payload;
    const double save = best_ms(runs, [&] {
        if (!state_save(b, payload))
            std::exit(1);
    });
    const double load = best_ms(runs, [&] {
        if (!state_load(b, payload.data(), payload.size()))
            std::exit(1);
    });
    std::printf("%-26s save %8.2f ms  load %8.2f ms (with its backup)  size %10zu bytes\n", what, save, load,
                payload.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_board_persistence SET [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    auto board = std::make_unique<board_state>();
    board_state& b = *board;
    board_construct(&b);
    b.use_recompiler = 0;
    std::string message;
    if (!board_load_roms(&b, 0, argv[1], message)) {
        std::fprintf(stderr, "bench_board_persistence: %s\n", message.c_str());
        return 1;
    }
    board_boot(&b, nullptr, 0, nullptr, 0);
    b.render_enabled = 0;
    std::mt19937 rng(1);

    b.ram_words.zero();
    b.cache_words.zero();
    std::fill_n(b.blitter.vram->pixels, size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT, 0u);
    measure_states(b, "empty RAM and video", runs);
    for (uint32_t i = 0; i < BOARD_RAM_WORDS; ++i)
        b.ram[i] = uint64_t(rng()) << 32 | rng();
    measure_states(b, "random main RAM", runs);
    b.ram_words.zero();
    for (uint32_t t = 0; t < uint32_t(EP1C12_TILE_COUNT); t += 4)
        draw_tile(b, t, rng);
    measure_states(b, "a quarter of the tiles", runs);

    b.rewind_base_valid = 0;
    size_t length = 0;
    std::free(rewind_make_delta(b, length));
    double snapshot = 1e30, restore = 1e30;
    size_t delta_size = 0;
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 64; ++p)
            b.ram[size_t(rng() % REWIND_PAGES) * 512 + rng() % 512] ^= 1 + rng();
        for (int t = 0; t < 256; ++t)
            draw_tile(b, rng() % uint32_t(EP1C12_TILE_COUNT), rng);
        uint8_t* delta = nullptr;
        snapshot = std::min(snapshot, best_ms(1, [&] { delta = rewind_make_delta(b, length); }));
        if (!delta)
            return 1;
        delta_size = length;
        restore = std::min(restore, best_ms(1, [&] {
                               if (!rewind_apply_delta(b, delta, length, false))
                                   std::exit(1);
                           }));
        std::free(delta);
    }
    std::printf("%-26s snapshot %6.2f ms  restore %6.2f ms  delta %10zu bytes\n", "rewind, 64 pages 256 tiles",
                snapshot, restore, delta_size);
    return 0;
}
