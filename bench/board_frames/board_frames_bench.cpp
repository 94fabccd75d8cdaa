// Frames per host second of the whole board on the interpreter and on the
// recompiler, with the host time split into the sound chip (its 20 ms
// updates and the updates before register writes), the vblank (mostly the
// screen copy's wait for the blitter's worker) and the rest (the CPU, with
// the waits of the blitter's start register); the times of the load, the
// boot and the first frame, and the process's peak resident memory. Also the
// processor time of all the process's threads a frame (the compile thread
// and the blitter's worker included), which a busy machine disturbs less
// than the frame rate; and on the recompiler the native share of the CPU's
// cycles and the units compiled, each over the second half of the frames
// (the steady state).
//   bench_board_frames SET [FRAMES [PROGRAM]]
// SET: a ROM set of the first edition, such as the board tests' synthetic
// tormek.zip (build/release/tests/board/tormek.zip). PROGRAM: a raw program
// image that replaces the set's program ROM, such as the board tests'
// code_patch_1.bin beside it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/board_state.h"
#include "core/bus_word.h"
#include "recompiler/sh3_recompiler.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double sound_s = 0, vblank_s = 0;

void timed_sound_timer(void* user, int32_t param)
{
    const auto start = clock_type::now();
    board_sound_timer(user, param);
    sound_s += seconds_since(start);
}

void timed_sound_prewrite(void* user)
{
    const auto start = clock_type::now();
    board_sound_prewrite(user);
    sound_s += seconds_since(start);
}

void timed_vblank(void* user, int32_t param)
{
    const auto start = clock_type::now();
    board_vblank(user, param);
    vblank_s += seconds_since(start);
}

// The program image padded to the program ROM, in the bus-word layout.
std::vector<uint64_t> program_words(const char* path, size_t rom_bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty() || bytes.size() > rom_bytes) {
        std::fprintf(stderr, "bench_board_frames: %s: no program image\n", path);
        std::exit(1);
    }
    std::vector<uint64_t> words(rom_bytes / 8, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bus_write8(words.data(), uint32_t(i), bytes[i]);
    return words;
}

void run(const char* set, long frames, const char* program, bool recompiler)
{
    auto board = std::make_unique<board_state>();
    board_construct(board.get());
    board->use_recompiler = recompiler;
    std::string message;
    auto start = clock_type::now();
    if (!board_load_roms(board.get(), 0, set, message)) {
        std::fprintf(stderr, "bench_board_frames: %s\n", message.c_str());
        std::exit(1);
    }
    if (program)
        board->roms.program = program_words(program, board->roms.program.size() * 8);
    const double load_s = seconds_since(start);
    start = clock_type::now();
    board_boot(board.get(), nullptr, 0, nullptr, 0);
    const double boot_s = seconds_since(start);
    board->sound_timer->callback = timed_sound_timer;
    board->sound.stream_hook.callback = timed_sound_prewrite;
    board->vblank_timer->callback = timed_vblank;
    start = clock_type::now();
    board_run_frame(board.get());
    const double first_frame_s = seconds_since(start);
    sound_s = vblank_s = 0;

    uint64_t native0 = 0, interp0 = 0;
    uint32_t units0 = 0;
    long last_unit_frame = 0;  // the last frame after which a unit was generated
    start = clock_type::now();
    const std::clock_t processor_start = std::clock();
    for (long n = 0; n < frames; ++n) {
        if (n == frames / 2) {
            native0 = board->cpu.native_cycles;
            interp0 = board->cpu.interp_cycles;
            units0 = board->recompiler ? board->recompiler->generated_count : 0;
        }
        const uint32_t units = board->recompiler ? board->recompiler->generated_count : 0;
        board_run_frame(board.get());
        if (board->recompiler && board->recompiler->generated_count != units)
            last_unit_frame = n + 1;
    }
    const double total_s = seconds_since(start);
    const double processor_s = double(std::clock() - processor_start) / CLOCKS_PER_SEC;
    const double per_frame = 1e3 / double(frames);
    std::printf("%-11s load %6.1f ms, boot %6.1f ms (%s), first frame %6.1f ms, %ld frames more: %7.1f frames/s; "
                "per frame %.3f ms: CPU %.3f, vblank/blitter wait %.3f, sound chip %.3f; processor time %.3f ms\n",
                recompiler ? "recompiler" : "interpreter", load_s * 1e3, boot_s * 1e3,
                board->recompiler_ready ? "translated" : "not translated", first_frame_s * 1e3, frames,
                double(frames) / total_s, total_s * per_frame, (total_s - sound_s - vblank_s) * per_frame,
                vblank_s * per_frame, sound_s * per_frame, processor_s * per_frame);
    if (recompiler && board->recompiler) {
        const sh3_recompiler& r = *board->recompiler;
        const double native = double(board->cpu.native_cycles - native0);
        const double all = native + double(board->cpu.interp_cycles - interp0);
        std::printf("            second half: native %.2f%% of the cycles, %u units compiled; in all %u units "
                    "(the last after frame %ld), %u installed, %u discarded, %u invalidations\n",
                    all > 0 ? 100.0 * native / all : 0.0, r.generated_count - units0, r.generated_count,
                    last_unit_frame, r.installed_modules, r.discarded_count, r.invalidations);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_board_frames SET [FRAMES [PROGRAM]]\n");
        return 1;
    }
    const long frames = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3000;
    const char* program = argc > 3 ? argv[3] : nullptr;
    run(argv[1], frames, program, false);
    run(argv[1], frames, program, true);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
