// Native code against the interpreter: runs each SH program given on the
// command line (static big-endian ELFs, as sh3run takes them) both ways and
// reports emulated speed, the native share and the translation time at
// start; then the TinyCC compile time of generated units per 1,000 records.
// Usage: recomp_native_bench program.elf...  (build with -DCMAKE_BUILD_TYPE=Release)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <libtcc.h>

#include "recompiler/recomp_compile.h"
#include "recompiler/recomp_decode.h"
#include "recompiler/recomp_templates.h"
#include "recompiler/recomp_unit_writer.h"
#include "tools/sh3run/sh3_machine.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void discard_output(void*, int, const uint8_t*, uint32_t) {}

struct program_run {
    double seconds = 0, start_ms = 0, native_share = 0;
    uint64_t cycles = 0;
    bool ok = false;
};

program_run run_program(const sh3_elf_image& image, bool native) {
    program_run run;
    auto machine = std::make_unique<sh3_machine>();
    std::string error;
    if (!machine->load(image, error)) return run;
    machine->set_output(discard_output, nullptr);
    const auto start = clock_type::now();
    if (native && !machine->enable_native(error)) {
        std::fprintf(stderr, "recompiler off: %s\n", error.c_str());
        return run;
    }
    run.start_ms = seconds_since(start) * 1000;
    const sh3_machine::result result = machine->run(0);
    run.seconds = seconds_since(start);
    run.cycles = machine->cycles();
    run.native_share = machine->native_share();
    run.ok = result.how == sh3_machine::outcome::exited;
    return run;
}

void bench_programs(int count, char** paths) {
    std::printf("%-14s %12s %10s %10s %8s %8s %10s\n", "program", "cycles", "interp", "native", "speedup", "native",
                "start");
    std::printf("%-14s %12s %10s %10s %8s %8s %10s\n", "", "", "MIPS", "MIPS", "", "share", "ms");
    for (int i = 0; i < count; i++) {
        std::ifstream in(paths[i], std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        sh3_elf_image image;
        std::string error;
        if (!sh3_elf_parse(file, sh3_machine::memory_areas, image, error)) {
            std::fprintf(stderr, "%s: %s\n", paths[i], error.c_str());
            continue;
        }
        const program_run interpreted = run_program(image, false);
        const program_run native = run_program(image, true);
        if (!interpreted.ok || !native.ok) {
            std::fprintf(stderr, "%s: did not run to its exit\n", paths[i]);
            continue;
        }
        // A cycle stands for an instruction on both sides, so the figures compare.
        const double interp_mips = interpreted.cycles / interpreted.seconds / 1e6;
        const double native_mips = native.cycles / native.seconds / 1e6;
        std::string name = paths[i];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-14s %12llu %10.1f %10.1f %7.1fx %7.1f%% %10.2f\n", name.c_str(),
                    static_cast<unsigned long long>(native.cycles), interp_mips, native_mips,
                    native_mips / interp_mips, 100 * native.native_share, native.start_ms);
    }
}

// Units of straight-line templated instructions (loads, stores, arithmetic),
// as a trace of game code would give them.
void bench_compile() {
    recomp_build_decode_table();
    std::vector<uint16_t> opcodes;
    for (uint32_t op = 0; op < 0x10000; op++) {
        const recomp_decode_entry& e = recomp_decode_table[op];
        if (recomp_template_table[e.handler].no_template == 0 && recomp_classify_branch(op).kind == 0)
            opcodes.push_back(static_cast<uint16_t>(op));
    }
    std::mt19937 random(1);
    std::vector<uint64_t> rom(0x400000 / 8), ram(0x1000000 / 8);
    std::vector<uint8_t> codemap(0x1000000 / 2 + 4);
    const recomp_unit_layout layout{rom.data(), 0x400000, ram.data(), 0x0C000000, 0x1000000, 0x0C001000,
                                    codemap.data()};
    std::printf("\n%8s %12s %12s %14s\n", "records", "text bytes", "compile ms", "ms / 1000 rec");
    for (uint32_t count : {1000u, 4000u, 16000u}) {
        std::vector<recomp_insn> records(count);
        for (uint32_t i = 0; i < count; i++) {
            records[i].addr = 0x8C010000 + 2 * i;
            records[i].opcode = opcodes[random() % opcodes.size()];
        }
        recomp_job job;
        recomp_unit_writer(layout, records, job.c_text).write_unit();
        const size_t bytes = job.c_text.size();
        recomp_compile_job(job);
        if (!job.error.empty()) {
            std::fprintf(stderr, "%s\n", job.error.c_str());
            return;
        }
        std::printf("%8u %12zu %12.1f %14.2f\n", count, bytes, job.compile_ms, job.compile_ms * 1000 / count);
        tcc_delete(job.tcc);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_programs(argc - 1, argv + 1);
    bench_compile();
    return 0;
}
