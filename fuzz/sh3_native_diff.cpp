// Random SH code run on the interpreter and natively through the
// recompiler from the same start: registers, memory, bus accesses and
// cycles must agree (code that reaches one of the CPU's fatal paths on the
// interpreter is left out). Input: r0-r15, GBR and PR (4 bytes each, big-endian),
// a flags byte (T, S, Q, M in bits 0-3; bit 4 points r1-r14 into RAM), a
// cycle budget byte, then up to 64 instructions, ended by a SLEEP.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "recompiler/recomp_decode.h"
#include "tests/recompiler/native_fixture.h"

namespace {

constexpr uint16_t NOP = 0x0009, SLEEP = 0x001B;
constexpr uint32_t CODE = 0x8C008000;
constexpr uint32_t DATA = 0x0C000100;
constexpr uint32_t VECTORS = 0x8C00C000;  // VBR: exceptions land in NOPs
constexpr int MAX_CODE = 64;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

native_machine& machine()
{
    static native_machine* m = [] {
        GTEST_FLAG_SET(throw_on_failure, true);  // a failed translation is a finding
        native_machine* made = new native_machine;
        for (uint32_t a = 0; a < native_bus::RAM_SIZE; a += 2)
            made->bus.poke(native_bus::RAM_BASE + a, 2, NOP);
        for (uint32_t a = 0; a < native_bus::ROM_SIZE; a += 4)
            made->bus.poke(a, 4, a * 0x01010101u + 0x1234);
        return made;
    }();
    return *m;
}

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t HEADER_BYTES = 18 * 4 + 2;
    if (size < HEADER_BYTES + 2)
        return 0;
    native_machine& m = machine();
    S_ start{};
    for (int i = 0; i < 16; i++)
        start.r[i] = be32(data + 4 * i);
    start.gbr = be32(data + 64);
    start.pr = be32(data + 68);
    const uint8_t flags = data[72];
    if (flags & 0x10)
        for (int i = 1; i < 15; i++)
            start.r[i] = DATA + (start.r[i] & 0x3FFC);
    start.sr = 0x700000F0 | (flags & 1 ? SH3_SR_T : 0) | (flags & 2 ? SH3_SR_S : 0) | (flags & 4 ? SH3_SR_Q : 0)
               | (flags & 8 ? SH3_SR_M : 0);
    start.vbr = VECTORS;
    start.pc = CODE;
    start.icount = 1 + data[73] % 128;

    const int count = int(std::min<size_t>((size - HEADER_BYTES) / 2, MAX_CODE));
    for (int i = 0; i <= MAX_CODE; i++) {
        const size_t at = HEADER_BYTES + 2 * size_t(i);
        const uint16_t op = i < count ? uint16_t(data[at] << 8 | data[at + 1]) : i == count ? SLEEP : NOP;
        m.bus.poke(CODE + 2 * uint32_t(i), 2, op);
    }
    m.translate({CODE});
    const std::vector<uint64_t> ram = m.bus.ram;
    run_outcome interpreted;
    if (!fuzz_run_unless_fatal([&] { interpreted = m.run(start, ram, false); }))
        return 0;
    const run_outcome native = m.run(start, ram, true);
    const ::testing::AssertionResult same = same_outcome(interpreted, native);
    if (!same) {
        std::fprintf(stderr, "%s\n", same.message());
        fuzz_require(false, "interpreter and native code disagree");
    }
    return 0;
}
