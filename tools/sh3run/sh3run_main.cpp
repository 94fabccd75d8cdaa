// sh3run: runs a static big-endian SH ELF on the SH-3 core and passes on
// what it writes. Exit status: the program's exit code; 124 when the
// instruction limit ends the run; 125 for the runner's own errors.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/sh3run/sh3_machine.h"

namespace {

constexpr int EXIT_LIMIT = 124;
constexpr int EXIT_RUNNER = 125;

int usage() {
    std::fprintf(stderr,
                 "usage: sh3run [--native | --interpreter] [--stats] [--max-insns N] program.elf\n"
                 "  --native       run translated code where it can (the default)\n"
                 "  --interpreter  run every instruction on the interpreter\n"
                 "  --stats        print instructions, cycles, host seconds, MIPS and the native\n"
                 "                 share of the cycles to stderr\n"
                 "  --max-insns N  stop after about N instructions (exit status 124)\n");
    return EXIT_RUNNER;
}

}  // namespace

int main(int argc, char** argv) {
    bool stats = false;
    bool native = true;
    uint64_t max_insns = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--interpreter")) {
            native = false;
        } else if (!std::strcmp(argv[i], "--native")) {
            native = true;
        } else if (!std::strcmp(argv[i], "--stats")) {
            stats = true;
        } else if (!std::strcmp(argv[i], "--max-insns") && i + 1 < argc) {
            char* end = nullptr;
            max_insns = std::strtoull(argv[++i], &end, 10);
            if (!*argv[i] || *end || max_insns == 0) return usage();
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sh3run: cannot open %s\n", path);
        return EXIT_RUNNER;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sh3_elf_image image;
    std::string error;
    auto machine = std::make_unique<sh3_machine>();
    if (!sh3_elf_parse(file, image, error) || !machine->load(image, error)) {
        std::fprintf(stderr, "sh3run: %s: %s\n", path, error.c_str());
        return EXIT_RUNNER;
    }

    const auto start = std::chrono::steady_clock::now();
    if (native && !machine->enable_native(error))
        std::fprintf(stderr, "sh3run: recompiler off (%s); using the interpreter\n", error.c_str());
    const sh3_machine::result result = machine->run(max_insns);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    if (stats) {
        // Native code does not count its instructions; on that side a cycle
        // stands for an instruction.
        const double insns = native ? double(machine->cycles()) : double(machine->instructions());
        std::fprintf(stderr, "sh3run: %llu instructions, %llu cycles, %.3f s, %.1f MIPS, %.1f%% native\n",
                     static_cast<unsigned long long>(machine->instructions()),
                     static_cast<unsigned long long>(machine->cycles()), seconds,
                     seconds > 0 ? insns / seconds / 1e6 : 0.0, 100.0 * machine->native_share());
    }
    switch (result.how) {
    case sh3_machine::outcome::exited: return result.exit_code;
    case sh3_machine::outcome::instruction_limit:
        std::fprintf(stderr, "sh3run: stopped after %llu instructions\n",
                     static_cast<unsigned long long>(machine->instructions()));
        return EXIT_LIMIT;
    case sh3_machine::outcome::fault: break;
    }
    std::fprintf(stderr, "sh3run: %s\n", result.message.c_str());
    return EXIT_RUNNER;
}
