// Times loading a ROM set into the board, booting it and running its first
// frame, each run in a process of its own so that the peak resident memory
// is the run's alone; prints every run and the best of them.
//   bench_rom_load [SET] [RUNS]
// SET: a zip archive or a folder of the Ver 1.5 set, such as the board
// tests' synthetic tormek.zip (build/release/tests/board/tormek.zip).
// Without it a full-size set of synthetic contents is written to a
// temporary folder and timed as a folder, as a zip archive and as a zip
// archive of stored members. RUNS: 3.
//   bench_rom_load --write FOLDER
// writes that set into FOLDER (tormek/, tormek.zip, tormek-stored.zip), to
// time it with another build or with rq7k_headless.
#include "board/board_frame.h"
#include "board/board_state.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <zip.h>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct run_figures {
    double verify_ms = 0, load_ms = 0, boot_ms = 0, frame_ms = 0, peak_mb = 0;
    double start_ms() const { return load_ms + boot_ms; }
};

double ms_since(clock_type::time_point& start)
{
    const auto now = clock_type::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

// One run in this process; false with the message when the set does not load.
bool measure(const char* set, run_figures& f, std::string& message)
{
    auto start = clock_type::now();
    if (!verify_rom_set(0, set, message, nullptr))
        return false;
    f.verify_ms = ms_since(start);
    auto board = std::make_unique<board_state>();
    board_construct(board.get());
    if (!board_load_roms(board.get(), 0, set, message))
        return false;
    f.load_ms = ms_since(start);
    board_boot(board.get(), nullptr, 0, nullptr, 0);
    f.boot_ms = ms_since(start);
    board_run_frame(board.get());
    f.frame_ms = ms_since(start);
    return true;
}

// One run in a child process; its peak resident memory from the system.
bool measure_apart(const char* set, run_figures& f)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        std::string message;
        const bool ok = measure(set, f, message);
        if (!ok)
            std::fprintf(stderr, "bench_rom_load: %s\n", message.c_str());
        _exit(ok && write(channel[1], &f, sizeof f) == ssize_t(sizeof f) ? 0 : 1);
    }
    close(channel[1]);
    const bool got = pid > 0 && read(channel[0], &f, sizeof f) == ssize_t(sizeof f);
    close(channel[0]);
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    f.peak_mb = double(usage.ru_maxrss) / 1024.0;
    return got;
}

void print(const char* label, const run_figures& f)
{
    std::printf("%-15s verify %6.1f ms, load %7.1f ms, boot %6.1f ms, first frame %6.1f ms: "
                "load and boot %7.1f ms, peak %6.1f MB\n",
                label, f.verify_ms, f.load_ms, f.boot_ms, f.frame_ms, f.start_ms(), f.peak_mb);
}

bool time_set(const char* label, const std::string& set, int runs)
{
    run_figures best;
    for (int run = 0; run < runs; ++run) {
        run_figures f;
        if (!measure_apart(set.c_str(), f))
            return false;
        char name[64];
        std::snprintf(name, sizeof name, "%s %d", label, run + 1);
        print(name, f);
        best = run == 0 || f.start_ms() < best.start_ms() ? f : best;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s best", label);
    print(name, best);
    return true;
}

std::vector<uint8_t> synthetic(size_t size, uint32_t seed)
{
    // Half noise, half runs: compresses roughly like real data.
    std::vector<uint8_t> out(size);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size; ++i)
        out[i] = (i / 4096) % 2 ? uint8_t(rng()) : uint8_t(i >> 12);
    return out;
}

struct set_paths {
    fs::path folder, archive, stored;
    explicit set_paths(const fs::path& work)
        : folder(work / "tormek"), archive(work / "tormek.zip"), stored(work / "tormek-stored.zip")
    {}
};

// The synthetic set as a folder, a zip archive and a zip archive of stored
// members.
bool write_synthetic_set(const set_paths& set)
{
    std::error_code error;
    fs::create_directories(set.folder, error);
    zip_t* zip = zip_open(set.archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    zip_t* stored = zip_open(set.stored.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    std::vector<std::vector<uint8_t>> keep;
    uint32_t seed = 1;
    for (const rom_file_entry* f = edition_by_index(0)->files; zip && stored && f->name; ++f) {
        keep.push_back(synthetic(f->size, seed++));
        std::ofstream(set.folder / f->name, std::ios::binary)
            .write(reinterpret_cast<const char*>(keep.back().data()), std::streamsize(keep.back().size()));
        zip_file_add(zip, f->name, zip_source_buffer(zip, keep.back().data(), keep.back().size(), 0),
                     ZIP_FL_OVERWRITE);
        const zip_int64_t index = zip_file_add(
            stored, f->name, zip_source_buffer(stored, keep.back().data(), keep.back().size(), 0), ZIP_FL_OVERWRITE);
        zip_set_file_compression(stored, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    const bool zip_written = zip && zip_close(zip) == 0;
    const bool stored_written = stored && zip_close(stored) == 0;
    return zip_written && stored_written;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (argc == 3 && std::string(argv[1]) == "--write") {
        if (write_synthetic_set(set_paths(argv[2])))
            return 0;
        std::fprintf(stderr, "bench_rom_load: cannot write the synthetic set in %s\n", argv[2]);
        return 1;
    }
    if (argc > 1) {
        std::error_code error;
        const fs::file_status status = fs::status(argv[1], error);
        if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
            std::fprintf(stderr,
                         "bench_rom_load: %s is neither a zip archive nor a folder\n"
                         "usage: bench_rom_load [SET] [RUNS]: SET is a zip archive or a folder of the "
                         "Ver 1.5 set, such as build/release/tests/board/tormek.zip\n",
                         argv[1]);
            return 1;
        }
        return time_set(fs::is_directory(status) ? "folder" : "zip", argv[1], runs) ? 0 : 1;
    }
    std::error_code error;
    const fs::path work = fs::temp_directory_path(error) / ("rq7k-rom-bench-" + std::to_string(getpid()));
    const set_paths set(work);
    bool ok = write_synthetic_set(set);
    if (!ok)
        std::fprintf(stderr, "bench_rom_load: cannot write the synthetic set in %s\n", work.c_str());
    ok = ok && time_set("folder", set.folder.string(), runs) && time_set("zip", set.archive.string(), runs)
         && time_set("stored zip", set.stored.string(), runs);
    fs::remove_all(work, error);
    return ok ? 0 : 1;
}
