// The functions generated code calls back into the emulator, and what
// reaches the bus through them.
#include "recompiler/recomp_callbacks.h"

#include <new>

#include "tests/recompiler/native_fixture.h"

namespace {

constexpr uint16_t NOP = 0x0009, SLEEP = 0x001B;

TEST(RecompCallbacks, MemoryCallbacksUseTheAccessWidthAndAddressRule)
{
    native_machine machine;
    void* D = machine.cpu.get();
    rc_ww(D, 0x8C000010, 0x12345678);
    rc_wb(D, 0xAC000013, 0xABCD);
    EXPECT_EQ(native_bus::get(machine.bus.ram, 0x10, 4), 0x567800CDu);
    EXPECT_EQ(rc_rw(D, 0xAC000010), 0x5678u);
    EXPECT_EQ(rc_rb(D, 0x0C000013), 0xCDu);
    rc_wl(D, 0x8C000020, 0xCAFEF00D);
    EXPECT_EQ(rc_rl(D, 0xAC000020), 0xCAFEF00Du);
    // At or above 0xE0000000 addresses reach the bus unmasked.
    EXPECT_LE(rc_rw(D, 0xFFFFFF10), 0xFFFFu);
    rc_wl(D, 0xE0000040, 1);
    ASSERT_EQ(machine.bus.log.size(), 2u);
    EXPECT_EQ(machine.bus.log[0].address, 0xFFFFFF10u);
    EXPECT_EQ(machine.bus.log[1].address, 0xE0000040u);
}

TEST(RecompCallbacks, InterruptChoiceAndDispatch)
{
    native_machine machine;
    sh3_core& cpu = *machine.cpu;
    cpu.regs.sr = 0x40000000;  // BL clear, IMASK 0
    cpu.regs.vbr = 0x8C000000;
    cpu.regs.pc = 0x8C001000;
    cpu.exception_taken = 1;
    rc_irq(&cpu);
    EXPECT_EQ(cpu.exception_taken, 0);
    EXPECT_EQ(cpu.regs.pc, 0x8C001000u);

    // Two pending sources with equal words: the lower number is taken.
    cpu.priority[SH3_SOURCE_TUNI0] = cpu.priority[SH3_SOURCE_TUNI0 + 1] = 5 << 8;
    cpu.pending[SH3_SOURCE_TUNI0] = cpu.pending[SH3_SOURCE_TUNI0 + 1] = 1;
    cpu.regs.m_pending_irq = 2;
    rc_irq(&cpu);
    EXPECT_EQ(cpu.exception_taken, 1);
    EXPECT_EQ(cpu.regs.pc, 0x8C000600u);
    EXPECT_EQ(cpu.regs.m_spc, 0x8C001000u);
    EXPECT_EQ(cpu.lower[0], static_cast<uint32_t>(0x400));  // INTEVT2 of TUNI0
}

TEST(RecompCallbacks, CodeWriteWithoutRecompilerDoesNothing)
{
    ASSERT_EQ(recomp_current, nullptr);
    rc_codew(nullptr, 0x0C000000, 4);
}

// A store into the code that is running returns from native code at once,
// and the instructions it wrote are the ones that run next.
TEST(RecompCallbacks, StoreIntoTranslatedCodeRunsTheNewCode)
{
    native_machine machine;
    const uint32_t A = 0x8C004000;
    for (uint32_t a = 0; a < 0x40; a += 2)
        machine.bus.poke(A + a, 2, NOP);
    machine.bus.poke(A, 2, 0x2212);  // MOV.L R1,@R2
    machine.bus.poke(A + 0x10, 2, SLEEP);
    machine.translate({A});
    const std::vector<uint64_t> ram = machine.bus.ram;
    S_ start{};
    start.pc = A;
    start.r[1] = 0x71057106;  // ADD #5,R1; ADD #6,R1
    start.r[2] = A + 4;
    start.sr = 0x700000F0;
    start.icount = 8;
    const run_outcome interpreted = machine.run(start, ram, false);
    const run_outcome native = machine.run(start, ram, true);
    EXPECT_TRUE(same_outcome(interpreted, native));
    EXPECT_EQ(native.state.r[1], 0x71057106u + 11);
    EXPECT_EQ(machine.rec.invalidations, 1u);
    EXPECT_EQ(native.native_entries, 1u);  // after the store the rest was interpreted
}

// An exception raised in the emulator while native code calls back into it
// (a device running out of memory) cannot pass through the native code: it
// ends the native code after that instruction and reaches the run loop's
// caller, as on the interpreter; the CPU runs on natively afterwards.
TEST(RecompCallbacks, AnExceptionInACallbackReachesTheRunLoopsCaller)
{
    native_machine machine;
    const uint32_t A = 0x8C004000;
    for (uint32_t a = 0; a < 0x40; a += 2)
        machine.bus.poke(A + a, 2, 0x7301);  // ADD #1,R3
    machine.bus.poke(A + 2, 2, 0x2212);      // MOV.L R1,@R2
    machine.bus.poke(A + 0x20, 2, SLEEP);
    machine.translate({A});
    const std::vector<uint64_t> ram = machine.bus.ram;
    S_ start{};
    start.pc = A;
    start.r[2] = 0xA4000000;  // outside ROM and RAM: the store calls back
    start.sr = 0x700000F0;
    start.icount = 100;
    const sh3_callback_table bus = machine.cpu->callbacks;
    machine.cpu->callbacks.write32 = [](void*, uint32_t, uint32_t) { throw std::bad_alloc(); };
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native" : "interpreted");
        EXPECT_THROW(machine.run(start, ram, native), std::bad_alloc);
        EXPECT_EQ(machine.cpu->regs.r[3], 1u);  // the ADD before the store ran, none after it
    }
    EXPECT_EQ(machine.cpu->native_fault, 0);
    machine.cpu->callbacks = bus;
    const run_outcome interpreted = machine.run(start, ram, false);
    const run_outcome native = machine.run(start, ram, true);
    EXPECT_TRUE(same_outcome(interpreted, native));
    EXPECT_GT(native.native_entries, 0u);
    EXPECT_EQ(native.state.r[3], 15u);
}

}  // namespace
