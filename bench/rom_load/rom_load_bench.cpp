// Times checking and loading a full-size Ver 1.5 set (synthetic contents)
// from a folder and from a zip archive. Usage: bench_rom_load [work folder]
#include "board/rom_set.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <zip.h>

namespace {

std::vector<uint8_t> synthetic(size_t size, uint32_t seed)
{
    // Half noise, half runs: compresses roughly like real data.
    std::vector<uint8_t> out(size);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size; ++i)
        out[i] = (i / 4096) % 2 ? uint8_t(rng()) : uint8_t(i >> 12);
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void time_set(const char* label, const std::string& path)
{
    std::string message;
    auto start = std::chrono::steady_clock::now();
    const bool verified = verify_rom_set(0, path.c_str(), message, nullptr);
    const double verify_s = seconds_since(start);
    rom_images images;
    start = std::chrono::steady_clock::now();
    const bool loaded = load_rom_set(0, path.c_str(), images, message);
    const double load_s = seconds_since(start);
    std::printf("%-7s verify %s %7.1f ms   load %s %7.1f ms\n", label, verified ? "ok" : "FAILED", verify_s * 1e3,
                loaded ? "ok" : "FAILED", load_s * 1e3);
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rq7k-rom-bench";
    const fs::path folder = work / "tormek";
    const fs::path archive = work / "tormek.zip";
    fs::create_directories(folder);
    fs::remove(archive);

    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    std::vector<std::vector<uint8_t>> keep;
    uint32_t seed = 1;
    for (const rom_file_entry* f = edition_by_index(0)->files; f->name; ++f) {
        keep.push_back(synthetic(f->size, seed++));
        std::ofstream(folder / f->name, std::ios::binary)
            .write(reinterpret_cast<const char*>(keep.back().data()), std::streamsize(keep.back().size()));
        zip_source_t* src = zip_source_buffer(zip, keep.back().data(), keep.back().size(), 0);
        zip_file_add(zip, f->name, src, ZIP_FL_OVERWRITE);
    }
    if (!zip || zip_close(zip) != 0) {
        std::fprintf(stderr, "cannot write %s\n", archive.c_str());
        return 1;
    }
    time_set("folder", folder.string());
    time_set("zip", archive.string());
    fs::remove_all(work);
    return 0;
}
