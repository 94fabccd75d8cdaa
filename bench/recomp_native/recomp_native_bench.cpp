// TinyCC compile time of generated units per 1,000 records. (The SH programs
// native against the interpreter: bench/sh_programs.)
// Usage: recomp_native_bench  (build with -DCMAKE_BUILD_TYPE=Release)
#include <cstdio>
#include <random>
#include <vector>

#include <libtcc.h>

#include "recompiler/recomp_compile.h"
#include "recompiler/recomp_decode.h"
#include "recompiler/recomp_templates.h"
#include "recompiler/recomp_unit_writer.h"

namespace {

// Units of straight-line templated instructions (loads, stores, arithmetic),
// as a trace of game code would give them.
void bench_compile()
{
    std::vector<uint16_t> opcodes;
    for (uint32_t op = 0; op < 0x10000; op++) {
        const recomp_decode_entry& e = recomp_decode_table[op];
        if (recomp_template_table[e.handler].no_template == 0 && recomp_classify_branch(op).kind == 0)
            opcodes.push_back(static_cast<uint16_t>(op));
    }
    std::mt19937 random(1);
    std::vector<uint64_t> rom(0x400000 / 8), ram(0x1000000 / 8);
    std::vector<uint8_t> codemap(0x1000000 / 2 + 4);
    const recomp_unit_layout layout{rom.data(), 0x400000,   ram.data(),    0x0C000000,
                                    0x1000000,  0x0C001000, codemap.data()};
    std::printf("%8s %12s %12s %14s\n", "records", "text bytes", "compile ms", "ms / 1000 rec");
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

int main()
{
    bench_compile();
    return 0;
}
