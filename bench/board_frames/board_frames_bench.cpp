// Frames per host second of the whole board on the interpreter and on the
// recompiler, with the host time split into the sound chip (its 20 ms
// updates and the updates before register writes), the vblank (mostly the
// screen copy's wait for the blitter's worker) and the rest (the CPU, with
// the waits of the blitter's start register); and the time load_rom takes.
//   bench_board_frames SET [FRAMES]
// SET: a ROM set of the first edition, such as the board tests' synthetic
// tormek.zip (build/release/tests/board/tormek.zip).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/board_frame.h"
#include "board/board_state.h"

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

void run(const char* set, long frames, bool recompiler)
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
    const double load_s = seconds_since(start);
    start = clock_type::now();
    board_boot(board.get(), nullptr, 0, nullptr, 0);
    const double boot_s = seconds_since(start);
    board->sound_timer->callback = timed_sound_timer;
    board->sound.stream_hook.callback = timed_sound_prewrite;
    board->vblank_timer->callback = timed_vblank;
    sound_s = vblank_s = 0;

    start = clock_type::now();
    for (long n = 0; n < frames; ++n)
        board_run_frame(board.get());
    const double total_s = seconds_since(start);
    const double per_frame = 1e3 / double(frames);
    std::printf("%-11s load %6.1f ms, boot %6.1f ms (%s), %ld frames: %7.1f frames/s; per frame %.3f ms: "
                "CPU %.3f, vblank/blitter wait %.3f, sound chip %.3f\n",
                recompiler ? "recompiler" : "interpreter", load_s * 1e3, boot_s * 1e3,
                board->recompiler_ready ? "translated" : "not translated", frames, double(frames) / total_s,
                total_s * per_frame, (total_s - sound_s - vblank_s) * per_frame, vblank_s * per_frame,
                sound_s * per_frame);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_board_frames SET [FRAMES]\n");
        return 1;
    }
    const long frames = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3000;
    run(argv[1], frames, false);
    run(argv[1], frames, true);
    return 0;
}
