// Cost of the recompiler's lookup hook (hits, repeated misses, first misses)
// and of the code-write notification with 1,000 installed RAM modules, on
// the board's memory sizes. Modules are host functions; nothing is compiled.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bus_word.h"
#include "recompiler/sh3_recompiler.h"

namespace {

constexpr uint32_t ROM_SIZE = 0x400000, RAM_BASE = 0x0C000000, RAM_SIZE = 0x1000000;
// 0x40 bytes hold 32 instructions of two bytes each.
constexpr uint32_t MODULES = 1000, MODULE_SPAN = 0x40;  // 30 NOPs, RTS, slot
constexpr uint16_t OP_NOP = 0x0009, OP_RTS = 0x000B;

// Never does any work: its address only serves as a non-null native entry for lookups to return.
void entry(void*, S_*, int32_t) {}
void setup(C_*, uint32_t) {}
void write_unit(sh3_recompiler&, const std::vector<recomp_insn>&, std::string& text) { text = "unit"; }
// Stands in for a compiler by filling in the job's two function pointers directly, so installing a
// module costs no compile time.
void compile(recomp_job& job)
{
    job.m = entry;
    job.setup = setup;
}
const recomp_backend backend = {write_unit, compile};

void put16(std::vector<uint64_t>& image, uint32_t offset, uint16_t value) { bus_write16(image.data(), offset, value); }

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Modules start 0x100 bytes apart and span 0x40, so they never overlap. Module 1 is at 0x8C010100
// and the last, 999, at 0x8C04E700.
uint32_t module_address(uint32_t k) { return 0x8C000000 + 0x10000 + k * 0x100; }

// Called once for the lookup cases and again before each round of writes, to bring back the
// modules the previous round invalidated.
void install_all(sh3_recompiler& rec, const recomp_memory_desc& desc)
{
    rec.attach_memory(desc);
    std::string error;
    for (uint32_t k = 0; k < MODULES; ++k)
        rec.translate_list({module_address(k)}, error);
}

}  // namespace

int main()
{
    std::vector<uint64_t> rom(ROM_SIZE / 8), ram(RAM_SIZE / 8);
    for (uint32_t k = 0; k < MODULES; ++k) {
        // Turns the CPU address into a byte offset in the RAM image: module 0 at 0x8C010000
        // becomes 0x0C010000, then 0x10000.
        const uint32_t base = (module_address(k) & RECOMP_ADDRESS_MASK) - RAM_BASE;
        for (uint32_t o = 0; o < MODULE_SPAN - 4; o += 2)
            put16(ram, base + o, OP_NOP);
        put16(ram, base + MODULE_SPAN - 4, OP_RTS);
        // RTS on the SH has a delay slot, so the instruction after it belongs to the module too
        // and must be valid.
        put16(ram, base + MODULE_SPAN - 2, OP_NOP);
    }
    const recomp_memory_desc desc{rom.data(), ROM_SIZE, ram.data(), RAM_BASE, RAM_SIZE, RAM_BASE + 0x1000};

    sh3_recompiler rec;
    // Set before the first install, because translating needs a backend to produce its units.
    rec.backend = &backend;
    install_all(rec, desc);
    std::printf("%zu modules, %u instructions installed\n", rec.modules.size(), rec.translated_insns);

    int32_t label = 0;
    uint64_t found = 0;
    constexpr uint32_t HITS = 20'000'000;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < HITS; ++i) {
        // 7919 shares no factor with 1000, so successive lookups jump between distant modules: 0,
        // 919, 838 and so on. The product wraps at 32 bits for large i, but the remainder still
        // stays below MODULES.
        const uint32_t k = (i * 7919u) % MODULES;
        // The mask adds 0, 4, ... 0x1C, so lookups also land inside a module and not just on its
        // first instruction. Summing the results keeps them in use and shows how many lookups hit.
        found += rec.find_native(module_address(k) + (i & 0x1C), &label) != nullptr;
    }
    std::printf("find_native hit:          %6.2f ns  (%llu found)\n", seconds_since(start) / HITS * 1e9,
                static_cast<unsigned long long>(found));

    constexpr uint32_t FIRST_MISSES = 1'000'000;
    start = std::chrono::steady_clock::now();
    // Each address is new, two bytes past the last, so no lookup here repeats an earlier miss.
    for (uint32_t i = 0; i < FIRST_MISSES; ++i)
        rec.find_native(0xA0000000 + 2 * i, &label);
    std::printf("find_native first miss:   %6.2f ns  (%zu queued)\n", seconds_since(start) / FIRST_MISSES * 1e9,
                rec.miss_queue.size());

    constexpr uint32_t REPEAT_MISSES = 20'000'000;
    start = std::chrono::steady_clock::now();
    // Cycles 20 times through the same million addresses, all of which have missed before.
    for (uint32_t i = 0; i < REPEAT_MISSES; ++i)
        rec.find_native(0xA0000000 + 2 * (i % FIRST_MISSES), &label);
    std::printf("find_native repeated miss:%6.2f ns\n", seconds_since(start) / REPEAT_MISSES * 1e9);

    // Each write lands in a different module's code and invalidates it.
    constexpr int ROUNDS = 20;
    double write_seconds = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Reinstalling stays outside the timed part; only the writes below count.
        install_all(rec, desc);
        start = std::chrono::steady_clock::now();
        // 389 shares no factor with 1000, so a round hits each module exactly once, in scattered
        // order: 0, 389, 778, 167. The four bytes at offset 0x10 cover two instructions well
        // inside the module.
        for (uint32_t k = 0; k < MODULES; ++k)
            rec.on_code_write((module_address((k * 389u) % MODULES) & RECOMP_ADDRESS_MASK) + 0x10, 4);
        write_seconds += seconds_since(start);
    }
    std::printf("on_code_write (invalidates one of %u modules): %6.1f ns  (%u invalidated last round)\n", MODULES,
                write_seconds / (ROUNDS * MODULES) * 1e9, rec.invalidations);

    return 0;
}
