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

#include "core/run_options.h"
#include "tools/sh3run/sh3_machine.h"

namespace {

// A program can exit with 124 or 125 itself; the status then looks the same, and only the runner's
// own message on stderr tells the cases apart.
constexpr int EXIT_LIMIT = 124;
constexpr int EXIT_RUNNER = 125;

// Returns the runner's error status, so that a caller can print the help and leave main in one
// statement.
int usage()
{
    std::fprintf(stderr, "usage: sh3run [--native | --interpreter] [--stats] [--max-insns N] program.elf\n"
                         "  --native       run translated code where it can (the default)\n"
                         "  --interpreter  run every instruction on the interpreter\n"
                         "  --stats        print to stderr the cycles and host seconds, the interpreted\n"
                         "                 instructions and cycles, the native cycles and their share,\n"
                         "                 and the units compiled with the time spent translating\n"
                         "  --max-insns N  stop after about N instructions (exit status 124)\n");
    return EXIT_RUNNER;
}

}  // namespace

int main(int argc, char** argv)
{
    bool stats = false;
    bool native = true;
    uint64_t max_insns = 0;
    const char* path = nullptr;
    // Options take effect in order, so the last of --native and --interpreter wins. A --max-insns
    // with no value after it matches no branch but the last and ends in the usage text, as do an
    // unknown option and a second path.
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
            // The whole argument must be a number: "10x" leaves end at the x and is refused. Zero
            // is refused because run() takes it as no limit.
            if (!*argv[i] || *end || max_insns == 0)
                return usage();
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path)
        return usage();

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sh3run: cannot open %s\n", path);
        return EXIT_RUNNER;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sh3_elf_image image;
    std::string error;
    auto machine = std::make_unique<sh3_machine>();
    // The order matters: load() needs the image that the parser fills, and runs only if parsing
    // succeeded. Whichever step fails leaves its reason in error.
    if (!sh3_elf_parse(file, sh3_machine::memory_areas, image, error) || !machine->load(image, error)) {
        std::fprintf(stderr, "sh3run: %s: %s\n", path, error.c_str());
        return EXIT_RUNNER;
    }

    const run_options options = run_options_from_environment();
    // The clock starts after loading, so the seconds cover the recompiler's set-up, the run and
    // the time spent translating.
    const auto start = std::chrono::steady_clock::now();
    if (native)
        machine->enable_native(options);
    const sh3_machine::result result = machine->run(max_insns);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    if (stats) {
        // Null under --interpreter, hence the test before generated_count is read below.
        const sh3_recompiler* rec = machine->recompiler();
        // The interpreted and native cycles add up to the total. The rate is in millions:
        // 500,000,000 cycles in 2 s print as 250.0.
        std::fprintf(stderr,
                     "sh3run: %llu cycles in %.3f s (%.1f M cycles/s); interpreter: %llu instructions, %llu cycles; "
                     "native: %llu cycles (%.1f%%); %u units compiled, %.1f ms translating\n",
                     static_cast<unsigned long long>(machine->cycles()), seconds,
                     seconds > 0 ? double(machine->cycles()) / seconds / 1e6 : 0.0,
                     static_cast<unsigned long long>(machine->instructions()),
                     static_cast<unsigned long long>(machine->interpreted_cycles()),
                     static_cast<unsigned long long>(machine->native_cycles()), 100.0 * machine->native_share(),
                     rec ? rec->generated_count : 0u, machine->translate_ms());
    }
    switch (result.how) {
    // service_call() has already masked the code to 0-255, so it fits a process status.
    case sh3_machine::outcome::exited: return result.exit_code;
    case sh3_machine::outcome::instruction_limit:
        // Native code counts a cycle as an instruction.
        std::fprintf(stderr, "sh3run: stopped after about %llu instructions\n",
                     static_cast<unsigned long long>(machine->instructions() + machine->native_cycles()));
        return EXIT_LIMIT;
    case sh3_machine::outcome::fault: break;
    }
    std::fprintf(stderr, "sh3run: %s\n", result.message.c_str());
    return EXIT_RUNNER;
}
