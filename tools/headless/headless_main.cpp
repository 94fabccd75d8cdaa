// Runs a ROM set without a window, through the same adapter slots the
// frontend drives: loads the set, runs N frames with no input and prints a
// CRC-32 of each frame's picture and sound, then the timings.
//   rq7k_headless [--edition ID] [--frames N] [--interpreter] [--fixed-date] [--quiet] SET
// --fixed-date boots the board's clock at 2000-01-01 00:00:00 so that runs
// repeat exactly; --quiet prints the summary only. Exit code 0, or 1 when
// the arguments or the set are refused or memory runs out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "board/game_adapters.h"
#include "platform/deflate_stream.h"

namespace {

// Filled by parse. The strings are literals or point into argv, so nothing here owns or frees
// them.
struct options {
    const char* edition = "tormek";
    long frames = 600;
    bool interpreter = false;
    bool fixed_date = false;
    bool quiet = false;
    const char* set = nullptr;
};

// Accepts options in any order around exactly one SET. An unknown option, a second SET or an
// option whose value is missing ends in the last branch and is refused: a trailing "--frames"
// fails its i + 1 < argc test and then, starting with "--", cannot be taken as the set.
bool parse(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--edition" && i + 1 < argc) {
            o.edition = argv[++i];
        } else if (a == "--frames" && i + 1 < argc) {
            char* end = nullptr;
            o.frames = std::strtol(argv[++i], &end, 10);
            // strtol leaves end at the first character it did not use, so "12x" is refused. Zero
            // frames are allowed and give a run that only loads the set.
            if (*end || o.frames < 0)
                return false;
        } else if (a == "--interpreter") {
            o.interpreter = true;
        } else if (a == "--fixed-date") {
            o.fixed_date = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (!o.set && a.rfind("--", 0) != 0) {
            o.set = argv[i];
        } else {
            return false;
        }
    }
    return o.set != nullptr;
}

// Uses the steady clock, so a change of the system time during a run cannot distort the result.
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(int argc, char** argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: rq7k_headless [--edition ID] [--frames N] [--interpreter] [--fixed-date] [--quiet] SET\n");
        return 1;
    }
    const adapter_set& set = adapter_editions();
    const game_adapter* game = nullptr;
    for (int32_t e = 0; e < set.count; ++e)
        if (std::strcmp(set.adapters[e].id, o.edition) == 0)
            game = &set.adapters[e];
    if (!game) {
        std::fprintf(stderr, "rq7k_headless: no edition \"%s\"\n", o.edition);
        return 1;
    }
    // Set ahead of load_rom, so the choice is already in place while the set loads.
    adapter_interpreter = o.interpreter;

    char message[512] = "";
    auto start = std::chrono::steady_clock::now();
    if (!game->load_rom(o.set, message, sizeof message)) {
        std::fprintf(stderr, "rq7k_headless: %s\n", message);
        return 1;
    }
    // The date is written through adapter_board once the set is loaded, and the reset follows so
    // that the machine starts over with it. Both steps count towards the load time.
    if (o.fixed_date) {
        board_state& b = *adapter_board;
        b.fixed_date = 1;
        b.fixed_year = 2000;
        b.fixed_month = 1;
        b.fixed_day = 1;
        b.fixed_hour = b.fixed_minute = b.fixed_second = 0;
        game->reset();
    }
    const double load_s = seconds_since(start);
    game->set_inputs(0);

    std::vector<uint32_t> pixels(size_t(game->width) * size_t(game->height));
    // Two values for each sample, one per channel. The buffer is sized for the largest frame and
    // reused, so only the first count pairs belong to the current frame.
    std::vector<int16_t> samples(2 * size_t(game->max_samples));
    int64_t sample_total = 0;
    start = std::chrono::steady_clock::now();
    for (long n = 1; n <= o.frames; ++n) {
        int32_t count = 0;
        // A nonzero result ends the run at once: the frame's number and the adapter's message go
        // to stderr, and the set is unloaded before returning.
        if (game->run_frame(samples.data(), &count, message, sizeof message) != 0) {
            std::fprintf(stderr, "rq7k_headless: frame %ld: %s\n", n, message);
            game->unload();
            return 1;
        }
        // The picture is fetched even with --quiet, so its cost stays in the timings. The
        // checksums and their printing are timed too, but only without --quiet.
        game->get_frame_xrgb8888(pixels.data());
        sample_total += count;
        if (!o.quiet)
            std::printf("frame %ld picture %08X sound %08X samples %d\n", n,
                        crc32_update(0, pixels.data(), pixels.size() * 4),
                        crc32_update(0, samples.data(), size_t(count) * 4), count);
    }
    const double run_s = seconds_since(start);
    char native[96] = "";
    adapter_gadget_native(native, sizeof native);
    // Real-time speed is the emulated duration over the measured one: 600 frames at a frame rate
    // of 60 are 10 seconds, so finishing in 2 gives 300 frames a second and 5 x. The run_s tests
    // avoid dividing by a zero duration.
    std::printf("%s: load %.1f ms, %ld frames in %.2f s (%.1f frames a second, %.2f x real time), %lld samples, %s\n",
                game->id, load_s * 1e3, o.frames, run_s, run_s > 0 ? double(o.frames) / run_s : 0.0,
                run_s > 0 ? double(o.frames) / game->frame_rate / run_s : 0.0, static_cast<long long>(sample_total),
                native);
    game->unload();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Turns an allocation failure anywhere in run into a message and exit code 1 instead of an
    // abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "rq7k_headless: out of memory\n");
        return 1;
    }
}
