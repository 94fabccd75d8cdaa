// The backbone of the recompiler's correctness: every templated instruction,
// from many start states, gives the same S_ record, memory, bus accesses and
// cycle count natively as on the interpreter; so do branches with their
// delay slots under small budgets, with and without a pending interrupt.
#include <random>

#include "recompiler/recomp_decode.h"
#include "recompiler/recomp_templates.h"
#include "tests/recompiler/native_fixture.h"

namespace {

constexpr uint16_t NOP = 0x0009, SLEEP = 0x001B;
constexpr uint32_t CODE = 0x8C008000;     // cases, eight bytes each
constexpr uint32_t DATA = 0x0C000100;     // what pointer seeds point at
constexpr uint32_t VECTORS = 0x8C00C000;  // VBR: interrupts land in NOPs

// Opcodes standing for a handler: the first and last encodings and a few
// chosen at random.
std::vector<uint16_t> sample_opcodes(int handler, std::mt19937& random, size_t count)
{
    std::vector<uint16_t> all;
    for (uint32_t op = 0; op < 0x10000; op++)
        if (recomp_decode_table[op].handler == handler)
            all.push_back(static_cast<uint16_t>(op));
    std::vector<uint16_t> chosen = {all.front(), all.back()};
    while (chosen.size() < count && chosen.size() < all.size())
        chosen.push_back(all[random() % all.size()]);
    return chosen;
}

// Start states: plain values in every register, random values, and pointers
// into RAM through each alias, into ROM, and at the watched word.
std::vector<S_> start_states(std::mt19937& random)
{
    std::vector<S_> states;
    auto with = [&](auto register_value, uint32_t sr_bits) {
        S_ s{};
        for (int i = 0; i < 16; i++)
            s.r[i] = register_value(i);
        s.gbr = register_value(16);
        s.pr = register_value(17);
        s.mach = random();
        s.macl = random();
        s.vbr = VECTORS;
        s.sr = 0x700000F0 | sr_bits;
        states.push_back(s);
    };
    const uint32_t flag_sets[] = {
        0, SH3_SR_T, SH3_SR_S, SH3_SR_Q | SH3_SR_M, SH3_SR_T | SH3_SR_S | SH3_SR_M, SH3_SR_Q | SH3_SR_T};
    int f = 0;
    for (uint32_t v : {0x00000000u, 0x00000001u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        with([v](int) { return v; }, flag_sets[f++ % 6]);
    for (int i = 0; i < 3; i++)
        with([&](int) { return static_cast<uint32_t>(random()); }, flag_sets[f++ % 6]);
    for (uint32_t alias : {0x00000000u, 0x80000000u, 0xA0000000u, 0x20000000u, 0xE0000000u}) {
        for (int k = 0; k < 2; k++)
            with([&](int i) { return i == 0 ? 4u * (i + k) : alias + DATA + 0x40 * i + 4 * k; }, flag_sets[f++ % 6]);
    }
    with([](int i) { return 0x00000200u + 0x20 * i; }, SH3_SR_T);       // ROM
    with([](int i) { return 0xA0000200u + 0x20 * i; }, SH3_SR_S);       // ROM, another alias
    with([](int i) { return native_bus::WATCHED - 8 + i; }, SH3_SR_T);  // around the watched word
    with([](int i) { return (native_bus::WATCHED | 0x80000000u) + (i & 7) - 4; }, 0);
    return states;
}

std::vector<uint64_t> data_image(const native_machine& machine, std::mt19937& random)
{
    std::vector<uint64_t> ram = machine.bus.ram;
    for (uint32_t w = 0; w < 0x4000 / 8; w++)
        ram[w] = (uint64_t{random()} << 32) | random();
    return ram;
}

class NativeDifferential : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t a = 0; a < native_bus::RAM_SIZE; a += 2)
            machine.bus.poke(native_bus::RAM_BASE + a, 2, NOP);
        for (uint32_t a = 0; a < native_bus::ROM_SIZE; a += 4)
            machine.bus.poke(a, 4, a * 0x01010101u + 0x1234);
    }
    native_machine machine;
};

TEST_F(NativeDifferential, EveryTemplatedOpcodeMatchesTheInterpreter)
{
    std::mt19937 random(7);
    struct test_case {
        uint32_t address;
        uint16_t opcode;
    };
    std::vector<test_case> cases;
    for (int h = 0; h < SH3_HANDLER_COUNT; h++) {
        if (recomp_template_table[h].no_template)
            continue;
        std::vector<uint16_t> ops = sample_opcodes(h, random, 5);
        // DIV1 Rn,Rn reads Rm after the shift; make sure that form is covered.
        if (h == static_cast<int>(sh3_handler::DIV1))
            ops.push_back(0x3334);
        for (uint16_t op : ops) {
            const uint32_t a = CODE + 8 * static_cast<uint32_t>(cases.size());
            machine.bus.poke(a, 2, op);
            machine.bus.poke(a + 6, 2, SLEEP);
            cases.push_back({a, op});
        }
    }
    std::vector<uint32_t> starts;
    for (const test_case& c : cases)
        starts.push_back(c.address);
    machine.translate(starts);
    const std::vector<uint64_t> ram = data_image(machine, random);
    const std::vector<S_> states = start_states(random);

    for (const test_case& c : cases) {
        for (size_t i = 0; i < states.size(); i++) {
            S_ start = states[i];
            start.pc = c.address;
            start.icount = 1;
            const run_outcome interpreted = machine.run(start, ram, false);
            const run_outcome native = machine.run(start, ram, true);
            ASSERT_EQ(native.native_entries, 1u) << std::hex << c.opcode;
            ASSERT_TRUE(same_outcome(interpreted, native)) << sh3_handler_names[recomp_decode_table[c.opcode].handler]
                                                           << " " << std::hex << c.opcode << " state " << std::dec << i;
        }
    }
}

TEST_F(NativeDifferential, BranchesWithDelaySlotsUnderSmallBudgets)
{
    std::mt19937 random(11);
    // Branch, with the register or displacement chosen so that targets stay
    // among the NOPs around the cases; R4 holds a nearby address, R5 zero
    // and R6 the offset that takes BRAF to address 0.
    const std::vector<uint16_t> branches = {
        0xA004, 0xAFF0, 0xB006, 0x8D03, 0x8F03, 0x8902, 0x8B02, 0x0423,
        0x0403, 0x442B, 0x440B, 0x000B, 0x452B, 0x450B, 0x0623,
    };
    const std::vector<uint16_t> slots = {
        NOP,     // plain
        0x3120,  // CMP/EQ R2,R1: changes T after a conditional branch decided
        0x2122,  // MOV.L R2,@R1: a store
        0x9101,  // MOV.W @(disp,PC),R1: relative to the target in a slot
        0x012A,  // STS PR,R1: sees the PR a call wrote
        0x410E,  // LDC R1,SR: no template
        0x7101,  // ADD #1,R1
    };
    struct test_case {
        uint32_t address;
        uint16_t branch, slot;
    };
    std::vector<test_case> cases;
    for (uint16_t b : branches) {
        for (uint16_t s : slots) {
            const uint32_t a = CODE + 0x40 * static_cast<uint32_t>(cases.size());
            machine.bus.poke(a, 2, b);
            machine.bus.poke(a + 2, 2, s);
            cases.push_back({a, b, s});
        }
    }
    std::vector<uint32_t> starts;
    for (const test_case& c : cases)
        starts.push_back(c.address);
    machine.translate(starts);
    const std::vector<uint64_t> ram = data_image(machine, random);

    for (bool interrupt : {false, true}) {
        if (interrupt)
            machine.make_pending(SH3_SOURCE_TUNI0, 8 << 8);
        for (const test_case& c : cases) {
            for (int32_t budget : {1, 2, 3}) {
                for (uint32_t t : {0u, SH3_SR_T}) {
                    S_ start{};
                    for (int i = 0; i < 16; i++)
                        start.r[i] = DATA + 0x10 * i;
                    start.r[4] = c.address + 0x10;
                    start.r[5] = 0;
                    start.r[6] = 0u - (c.address + 4);
                    start.pr = (budget == 3) ? 0 : c.address + 0x20;
                    start.vbr = VECTORS;
                    start.sr = 0x40000000 | t | (interrupt ? 0x00 : 0xF0);
                    start.pc = c.address;
                    start.icount = budget;
                    if (interrupt) {
                        start.m_pending_irq = 1;
                        start.m_test_irq = 1;
                    }
                    const run_outcome interpreted = machine.run(start, ram, false);
                    const run_outcome native = machine.run(start, ram, true);
                    ASSERT_EQ(native.native_entries, 1u);
                    ASSERT_TRUE(same_outcome(interpreted, native))
                        << std::hex << "branch " << c.branch << " slot " << c.slot << std::dec << " budget " << budget
                        << " T " << t << " interrupt " << interrupt;
                }
            }
        }
    }
}

}  // namespace
