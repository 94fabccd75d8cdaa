// The run loop: slice budget, lookup hook, delayed branches, interrupt
// acceptance, fetch masking and the work counters.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sh3/sh3_test_cpu.h"

namespace {

constexpr uint32_t CODE = sh3_test_cpu::CODE;

// What a slice cut does to the running CPU: the rest of the budget goes back
// to the scheduler.
void cut_slice(sh3_core& cpu)
{
    cpu.exec->cycles_stolen += cpu.state->icount;
    cpu.state->icount = 0;
}

// A lookup hook that records the addresses it is asked for and never has
// native code, unless `native_at` matches.
struct hook_probe {
    std::vector<uint32_t> asked;
    uint32_t native_at = 0xFFFFFFFF;
    bool cut = false;  // the native code cuts the slice after its 5 cycles

    static void native_code(void* cpu, S_* s, int32_t label)
    {
        s->r[1] += static_cast<uint32_t>(label);
        s->pc += 4;
        s->icount -= 5;
        sh3_core& core = *static_cast<sh3_core*>(cpu);
        if (static_cast<hook_probe*>(core.lookup_context)->cut)
            cut_slice(core);
    }
    static sh3_native_entry lookup(void* context, uint32_t pc, int32_t* label, S_*)
    {
        auto& self = *static_cast<hook_probe*>(context);
        self.asked.push_back(pc);
        if (pc != self.native_at)
            return nullptr;
        *label = 7;
        return native_code;
    }
    void install(sh3_core& cpu)
    {
        cpu.lookup_hook = lookup;
        cpu.lookup_context = this;
    }
};

}  // namespace

TEST(Sh3Execute, ASliceRunsAtLeastOneInstruction)
{
    for (int32_t budget : {0, -5}) {
        sh3_test_cpu t;
        t.load_code(CODE, {0x7101, 0x7101});  // ADD #1,R1 twice
        t.run_slice(budget);
        EXPECT_EQ(t.s().r[1], 1u) << budget;
        EXPECT_EQ(t.s().icount, budget - 1);
    }
}

TEST(Sh3Execute, AStoppedCpuExecutesNothing)
{
    sh3_test_cpu t;
    t.load_code(CODE, {0x7101});
    t.s().m_cpu_off = 1;
    t.run_slice(10);
    EXPECT_EQ(t.s().r[1], 0u);
    EXPECT_EQ(t.s().icount, 0);
    EXPECT_EQ(t.s().pc, CODE);
}

TEST(Sh3Execute, HookIsAskedOutsideDelaySlotsOnlyWithThePcUnmasked)
{
    sh3_test_cpu t;
    hook_probe hook;
    hook.install(t.cpu());
    t.s().pc = 0xA0000000 | CODE;
    // BRA +2 (to CODE+6); ADD #1,R1 (slot); ADD #16,R1 (skipped); NOP
    t.load_code(CODE, {0xA001, 0x7101, 0x7110, 0x0009});
    EXPECT_EQ(t.run_slice(4), 4);
    EXPECT_EQ(t.s().r[1], 1u);
    EXPECT_EQ(hook.asked, (std::vector<uint32_t>{0xA0001000, 0xA0001006}));
    EXPECT_EQ(t.fetches, (std::vector<uint32_t>{0x1000, 0x1002, 0x1006}));
}

TEST(Sh3Execute, HookIsAskedOnceASliceForAnAddressWithoutCode)
{
    sh3_test_cpu t;
    hook_probe hook;
    hook.install(t.cpu());
    // ADD #1,R2; DT R1; BF to CODE (three rounds with R1 = 3); NOP
    t.load_code(CODE, {0x7201, 0x4110, 0x8BFC, 0x0009});
    t.s().r[1] = 3;
    t.run_slice(3 * 3 + 2 * 2 + 1);
    EXPECT_EQ(t.s().r[2], 3u);
    EXPECT_EQ(hook.asked, (std::vector<uint32_t>{CODE, CODE + 2, CODE + 4, CODE + 6}));

    // The next slice asks again, and enters the code the hook now has.
    hook.asked.clear();
    hook.native_at = CODE;
    t.s().pc = CODE + 2;
    t.s().r[1] = 2;
    t.run_slice(1 + 3 + 5);
    EXPECT_EQ(hook.asked, (std::vector<uint32_t>{CODE + 2, CODE + 4, CODE}));
    EXPECT_EQ(t.cpu().native_entries, 1u);
    EXPECT_EQ(t.s().r[1], 1u + 7u);  // the native block adds its label

    // When the call number wraps, entries tagged long ago no longer count.
    hook.asked.clear();
    hook.native_at = 0xFFFFFFFF;
    t.cpu().lookup_call = 0xFFFFFFFF;
    t.cpu().known_misses[(CODE >> 1) % SH3_KNOWN_MISS_SLOTS] = uint64_t{1} << 32 | CODE;
    t.s().pc = CODE;
    t.run_slice(1);
    EXPECT_EQ(hook.asked, std::vector<uint32_t>{CODE});
}

TEST(Sh3Execute, NativeEntryRunsAndIsCounted)
{
    sh3_test_cpu t;
    hook_probe hook;
    hook.native_at = CODE + 2;
    hook.install(t.cpu());
    t.load_code(CODE, {0x0028, 0x0009, 0x0009, 0x0009});  // CLRMAC; (native block); NOP
    t.load_code(CODE + 6, {0x4108});                      // SHLL2 R1
    t.run_slice(1 + 5 + 1);
    EXPECT_EQ(t.s().r[1], 28u);  // label 7 added natively, then shifted
    EXPECT_EQ(t.cpu().native_entries, 1u);
    EXPECT_EQ(t.cpu().native_cycles, 5u);
    EXPECT_EQ(t.cpu().interp_insns, 2u);
    EXPECT_EQ(t.cpu().interp_cycles, 2u);
}

// A slice cut (a timer armed, an idle sleep) gives the rest of the budget
// back to the scheduler: neither counter counts it, whichever code cut.
TEST(Sh3Execute, CyclesCutFromTheSliceAreNotCounted)
{
    struct cut_case {
        const char* what;
        bool native;  // else an interpreted store cuts
        uint64_t native_cycles, interp_cycles;
    };
    const cut_case cases[] = {
        {"in native code", true, 5, 1},
        {"in an interpreted store", false, 0, 2},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        sh3_test_cpu t;
        hook_probe hook;
        hook.install(t.cpu());
        hook.native_at = c.native ? CODE + 2 : 0xFFFFFFFF;
        hook.cut = c.native;
        t.cpu().callbacks.write32 = [](void* user, uint32_t, uint32_t) {
            cut_slice(static_cast<sh3_test_cpu*>(user)->cpu());
        };
        t.load_code(CODE, {0x0009, 0x2102, 0x0009});  // NOP; MOV.L R0,@R1; NOP
        t.run_slice(100);
        EXPECT_EQ(t.cpu().native_cycles, c.native_cycles);
        EXPECT_EQ(t.cpu().interp_cycles, c.interp_cycles);
    }
}

TEST(Sh3Execute, InterpretedCyclesIncludeExtraCharges)
{
    sh3_test_cpu t;
    t.load_code(CODE, {0xCB01, 0x0127, 0x0009});  // OR #1,R0 (3); MUL.L (2); NOP
    t.run_slice(6);
    EXPECT_EQ(t.cpu().interp_insns, 3u);
    EXPECT_EQ(t.cpu().interp_cycles, 6u);
}

TEST(Sh3Execute, BranchWithZeroDisplacementRunsTheSlotOnce)
{
    sh3_test_cpu t;
    t.load_code(CODE, {0xA000, 0x7101, 0x7110});  // BRA +0; ADD #1,R1; ADD #16,R1
    t.run_slice(2 + 1 + 1);
    EXPECT_EQ(t.s().r[1], 17u);
    EXPECT_EQ(t.s().pc, CODE + 6);
}

TEST(Sh3Execute, BranchToAddressZeroIsLost)
{
    sh3_test_cpu t;
    t.load_code(CODE, {0x412B, 0x7101, 0x7110});  // JMP @R1 (R1 = 0); ADD #1,R1; ADD #16,R1
    t.run_slice(3);
    EXPECT_EQ(t.s().r[1], 17u);
    EXPECT_EQ(t.s().pc, CODE + 6);
}

TEST(Sh3Execute, PcRelativeSlotOperandsUseTheBranchTarget)
{
    sh3_test_cpu t;
    // BRA to CODE+0x10; slot MOVA @(4,PC),R0 -> ((0x1010 + 2) & ~3) + 4
    t.load_code(CODE, {0xA006, 0xC701});
    t.run_slice(3);
    EXPECT_EQ(t.s().r[0], 0x1014u);

    sh3_test_cpu w;
    w.load_code(CODE, {0xA006, 0x9102});  // slot MOV.W @(4,PC),R1 -> 0x1010 + 2 + 4
    w.poke(0x1016, 2, 0xBEEF);
    w.run_slice(3);
    EXPECT_EQ(w.s().r[1], 0xFFFFBEEFu);
    EXPECT_EQ(w.s().ea, 0x1016u);
}

TEST(Sh3Execute, ASliceMayEndBetweenABranchAndItsSlot)
{
    sh3_test_cpu t;
    hook_probe hook;
    hook.install(t.cpu());
    t.load_code(CODE, {0xA006, 0x7101});  // BRA; ADD #1,R1
    EXPECT_EQ(t.run_slice(2), 2);
    EXPECT_EQ(t.s().m_delay, CODE + 0x10);
    EXPECT_EQ(t.s().r[1], 0u);
    t.run_slice(1);  // the slot runs first, without asking the hook
    EXPECT_EQ(t.s().r[1], 1u);
    EXPECT_EQ(t.s().pc, CODE + 0x10);
    EXPECT_EQ(hook.asked, (std::vector<uint32_t>{CODE}));
}

TEST(Sh3Execute, InterruptWaitsForTheSlotInstruction)
{
    sh3_test_cpu t;
    t.s().vbr = 0x4000;
    t.load_code(CODE, {0xA006, 0x7101});  // BRA CODE+0x10; ADD #1,R1
    sh4_set_irq_line(t.cpu(), 2, 1);
    ASSERT_EQ(t.s().m_test_irq, 1u);
    t.run_slice(2);  // the branch alone: no interrupt yet
    EXPECT_EQ(t.s().m_delay, CODE + 0x10);
    t.run_slice(1);
    EXPECT_EQ(t.s().m_rbnk[0][1], 1u);  // the slot ran; entry then switched to bank 1
    EXPECT_EQ(t.s().m_spc, CODE + 0x10);
    EXPECT_EQ(t.s().pc, 0x4600u);
}

TEST(Sh3Execute, FetchesAlwaysMaskTheArea)
{
    sh3_test_cpu t;
    t.s().pc = 0xE0001000;
    t.load_code(CODE, {0x7101});
    t.run_slice(1);
    EXPECT_EQ(t.fetches, (std::vector<uint32_t>{0x00001000}));
    EXPECT_EQ(t.s().m_ppc, 0x00001000u);
    EXPECT_EQ(t.s().pc, 0xE0001002u);
}

namespace {
std::vector<uint32_t> traced[2];
void trace_pc(sh3_core&, uint32_t address) { traced[0].push_back(address); }
void trace_ppc(sh3_core&, uint32_t address) { traced[1].push_back(address); }
}  // namespace

TEST(Sh3Execute, DebuggingHooksSeeEveryInterpretedFetch)
{
    sh3_test_cpu t;
    hook_probe hook;
    hook.install(t.cpu());
    t.s().pc = 0x8C001000;
    t.load_code(CODE, {0x7101, 0x7101});
    traced[0].clear();
    traced[1].clear();
    t.cpu().trace_hooks[0] = trace_pc;
    t.run_slice(1);
    EXPECT_EQ(traced[0], (std::vector<uint32_t>{0x8C001000}));
    EXPECT_EQ(hook.asked.size(), 1u);
    // The second hook also keeps the lookup hook from being asked.
    t.cpu().trace_hooks[1] = trace_ppc;
    t.run_slice(1);
    EXPECT_EQ(traced[1], (std::vector<uint32_t>{0x0C001002}));
    EXPECT_EQ(hook.asked.size(), 1u);
    EXPECT_EQ(t.s().r[1], 2u);

    t.cpu().stopped = 1;
    t.run_slice(5);
    EXPECT_EQ(t.s().r[1], 2u);
    EXPECT_EQ(t.s().icount, 5);
}
