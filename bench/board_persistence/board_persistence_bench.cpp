// Save states and rewind deltas of the whole board: save and load time and
// payload size with main RAM and video memory empty, with random main RAM,
// with a quarter of the video tiles drawn, and with memory in use (RAM
// pages of zeros, small numbers, pointers and noise, a third of the tiles
// holding runs of colours between transparent gaps); then snapshot and
// restore time and delta size with 64 RAM pages and 256 tiles changed a
// step. The used memory's payload is also loaded, and saved again, on a
// board booted afresh each run: a session's first load. Each time is the
// best of the runs. Beside each row stand the same
// figures with zlib on the same data, from the benchmark's zlib twin
// (bench_board_persistence_zlib beside it, the seam over zlib), run after.
//   bench_board_persistence SET [RUNS]
//   bench_board_persistence_zlib --figures SET [RUNS]  (one row a line, tab-separated)
// SET: a ROM set of the first edition, such as the board tests' synthetic
// tormek.zip (build/release/tests/board/tormek.zip).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/board_state.h"
#include "board/rewind.h"
#include "board/save_state.h"
#include "bench/board_persistence/used_board.h"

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

// A row's figures: save and load (or snapshot and restore) in ms, bytes.
struct figures {
    std::string label;
    double first = 0, second = 0;
    size_t size = 0;
};

figures measure_states(board_state& b, const char* what, int runs)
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
    return {what, save, load, payload.size()};
}

// A board of the set's first edition, booted on the interpreter.
std::unique_ptr<board_state> booted_board(const char* set)
{
    auto board = std::make_unique<board_state>();
    board_state& b = *board;
    board_construct(&b);
    b.use_recompiler = 0;
    std::string message;
    if (!board_load_roms(&b, 0, set, message)) {
        std::fprintf(stderr, "bench_board_persistence: %s\n", message.c_str());
        std::exit(1);
    }
    board_boot(&b, nullptr, 0, nullptr, 0);
    b.render_enabled = 0;
    return board;
}

// A session's first load of the payload and the save after it, each run on
// a board booted afresh: memory it has never touched, as after a start.
figures measure_first(const char* set, const state_stream& payload, int runs)
{
    double load = 1e30, save = 1e30;
    state_stream saved;
    for (int i = 0; i < runs; ++i) {
        const std::unique_ptr<board_state> board = booted_board(set);
        load = std::min(load, best_ms(1, [&] {
                            if (!state_load(*board, payload.data(), payload.size()))
                                std::exit(1);
                        }));
        save = std::min(save, best_ms(1, [&] {
                            if (!state_save(*board, saved))
                                std::exit(1);
                        }));
    }
    return {"used memory, fresh board", save, load, saved.size()};
}

// Every row, on data made the same way in every run.
std::vector<figures> measure(const char* set, int runs)
{
    const std::unique_ptr<board_state> board = booted_board(set);
    board_state& b = *board;
    std::mt19937 rng(1);
    std::vector<figures> rows;

    b.ram_words.zero();
    b.cache_words.zero();
    std::fill_n(b.blitter.vram->pixels, size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT, 0u);
    rows.push_back(measure_states(b, "empty RAM and video", runs));
    for (uint32_t i = 0; i < BOARD_RAM_WORDS; ++i)
        b.ram[i] = uint64_t(rng()) << 32 | rng();
    rows.push_back(measure_states(b, "random main RAM", runs));
    b.ram_words.zero();
    for (uint32_t t = 0; t < uint32_t(EP1C12_TILE_COUNT); t += 4)
        draw_tile(b, t, rng);
    rows.push_back(measure_states(b, "a quarter of the tiles", runs));
    std::fill_n(b.blitter.vram->pixels, size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT, 0u);
    fill_used_ram(b, rng);
    draw_sprite_tiles(b, rng);
    rows.push_back(measure_states(b, "used memory", runs));
    state_stream used;
    if (!state_save(b, used))
        std::exit(1);
    rows.push_back(measure_first(set, used, runs));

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
            std::exit(1);
        delta_size = length;
        restore = std::min(restore, best_ms(1, [&] {
                               if (!rewind_apply_delta(b, delta, length, false))
                                   std::exit(1);
                           }));
        std::free(delta);
    }
    rows.push_back({"rewind, 64 pages 256 tiles", snapshot, restore, delta_size});
    return rows;
}

// The zlib twin's rows, run as a separate program after this one's: empty
// when the twin is not beside this program or fails.
std::vector<figures> zlib_rows(const char* set, int runs)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = 0;
    std::string twin(self);
    twin = twin.substr(0, twin.rfind('/') + 1) + "bench_board_persistence_zlib";
    const std::string command = "'" + twin + "' --figures '" + set + "' " + std::to_string(runs);
    FILE* pipe = access(twin.c_str(), X_OK) == 0 ? popen(command.c_str(), "r") : nullptr;
    if (!pipe)
        return {};
    std::vector<figures> rows;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        char label[64];
        figures f;
        if (std::sscanf(line, "%63[^\t]\t%lf\t%lf\t%zu", label, &f.first, &f.second, &f.size) == 4) {
            f.label = label;
            rows.push_back(f);
        }
    }
    return pclose(pipe) == 0 ? rows : std::vector<figures>{};
}

}  // namespace

int main(int argc, char** argv)
{
    const bool machine = argc > 1 && std::strcmp(argv[1], "--figures") == 0;
    if (machine) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_board_persistence SET [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<figures> rows = measure(argv[1], runs);
    if (machine) {
        for (const figures& f : rows)
            std::printf("%s\t%.3f\t%.3f\t%zu\n", f.label.c_str(), f.first, f.second, f.size);
        return 0;
    }
    const std::vector<figures> zlib = zlib_rows(argv[1], runs);
    for (size_t i = 0; i < rows.size(); ++i) {
        const figures& f = rows[i];
        const bool rewind = i + 1 == rows.size();
        if (rewind)
            std::printf("%-26s snapshot %6.2f ms  restore %6.2f ms  delta %10zu bytes", f.label.c_str(), f.first,
                        f.second, f.size);
        else
            std::printf("%-26s save %8.2f ms  load %8.2f ms (with its backup)  size %10zu bytes", f.label.c_str(),
                        f.first, f.second, f.size);
        if (i < zlib.size() && zlib[i].label == f.label) {
            const figures& z = zlib[i];
            std::printf("  | zlib %8.2f ms %8.2f ms %10zu bytes  (%.1fx, %.1fx, size %+.1f%%)", z.first, z.second,
                        z.size, z.first / f.first, z.second / f.second, 100.0 * (double(f.size) / double(z.size) - 1));
        }
        std::printf("\n");
    }
    if (zlib.size() != rows.size())
        std::printf("(no zlib figures: bench_board_persistence_zlib did not run)\n");
    return 0;
}
