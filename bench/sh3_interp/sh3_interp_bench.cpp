// Runs the SH test programs on the interpreter and reports emulated
// instructions and cycles per host second.
//   sh3_interp_bench [program.elf ...]   (default: the test programs)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/sh3run/sh3_machine.h"

namespace {

constexpr int ROUNDS = 5;

// Swallows what the programs print, so that terminal or file output doesn't enter the timing.
void discard(void*, int, const uint8_t*, uint32_t) {}

// Replaces the old contents of bytes. An empty file still counts as read and is left for the ELF
// parser to judge.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths(argv + 1, argv + argc);
    // Paths on the command line replace the default set; they don't add to it.
    if (paths.empty())
        for (const char* name : {"checksums", "sort", "sieve", "intmath", "calls", "memcopy", "fpu"})
            paths.push_back(std::string(RQ_SH_PROGRAM_DIR) + "/" + name + ".elf");

    uint64_t all_insns = 0, all_cycles = 0;
    double all_seconds = 0;
    std::printf("%-12s %12s %12s %9s %9s %9s\n", "program", "instructions", "cycles", "seconds", "MIPS", "Mcycles/s");
    for (const std::string& path : paths) {
        std::vector<uint8_t> file;
        sh3_elf_image image;
        std::string error;
        // Parsing is tried only after a successful read, so error is still empty in the message
        // when the file can't be opened.
        if (!read_file(path, file) || !sh3_elf_parse(file, sh3_machine::memory_areas, image, error)) {
            std::fprintf(stderr, "%s: cannot load (%s)\n", path.c_str(), error.c_str());
            return 1;
        }
        uint64_t insns = 0, cycles = 0;
        double seconds = 0;
        for (int round = 0; round < ROUNDS; round++) {
            // A new machine for each round, because a run changes memory and registers and the
            // counters read below must cover one run only.
            auto machine = std::make_unique<sh3_machine>();
            machine->set_output(discard, nullptr);
            if (!machine->load(image, error)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
            // The clock starts after construction and loading, so only execution is timed.
            const auto start = std::chrono::steady_clock::now();
            const sh3_machine::result result = machine->run(0);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A program that stops in some other way ends the whole benchmark, since a partial run
            // would distort the rates and the totals.
            if (result.how != sh3_machine::outcome::exited) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), result.message.c_str());
                return 1;
            }
            // Instructions, cycles and seconds are all summed over the rounds, so the printed
            // rates are averages of the five runs, not the best one.
            insns += machine->instructions();
            cycles += machine->cycles();
        }
        // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, which keeps the
        // whole path as the name.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // The rates divide by 1e6: 50,000,000 instructions in 0.5 s print as 100.0 MIPS.
        std::printf("%-12s %12llu %12llu %9.3f %9.1f %9.1f\n", name.c_str(), static_cast<unsigned long long>(insns),
                    static_cast<unsigned long long>(cycles), seconds, insns / seconds / 1e6, cycles / seconds / 1e6);
        all_insns += insns;
        all_cycles += cycles;
        all_seconds += seconds;
    }
    // Rates come from the summed counts and times, so longer programs weigh more than they would
    // in a mean of the rows.
    std::printf("%-12s %12llu %12llu %9.3f %9.1f %9.1f\n", "total", static_cast<unsigned long long>(all_insns),
                static_cast<unsigned long long>(all_cycles), all_seconds, all_insns / all_seconds / 1e6,
                all_cycles / all_seconds / 1e6);
    return 0;
}
