// The recompiler's lookup serving as the interpreter's run-loop hook.
#include <gtest/gtest.h>

#include "sh3/sh3_execute.h"
#include "tests/recompiler/recomp_fixture.h"

namespace {

struct native_call {
    int32_t label = -1;
    uint32_t pc = 0;
    int calls = 0;
} last_native;

void recording_entry(void*, S_* state, int32_t label)
{
    last_native.label = label;
    last_native.pc = state->pc;
    ++last_native.calls;
    // Moving pc on and spending the whole budget makes the run loop stop after one native call.
    state->pc = 0x200;
    state->icount = 0;
}

// Takes the compiler's place in the backend: the job gets a ready function and an empty setup, so
// no generated code has to run.
void recording_compile(recomp_job& job)
{
    job.m = recording_entry;
    job.setup = [](C_*, uint32_t) {};
}

sh3_native_entry lookup(void* context, uint32_t pc, int32_t* label, S_*)
{
    return static_cast<sh3_recompiler*>(context)->find_native(pc, label);
}

uint16_t fetch(void* user, uint32_t address)
{
    const test_images& images = *static_cast<const test_images*>(user);
    return bus_read16(images.rom.data(), address);
}

TEST(InterpreterAgreement, TheRunLoopEntersModulesThroughFindNative)
{
    test_recompiler t(0x1000, 0x1000, OP_NOP);
    const recomp_backend backend = {host_recomp_backend.write_unit, recording_compile};
    t.rec.backend = &backend;
    t.images.put(0x300, op_bra(2));  // slot 0x302, target 0x308
    sh3_core cpu;
    sh3_init(cpu);
    cpu.callbacks.user = &t.images;
    cpu.callbacks.read16 = fetch;
    cpu.lookup_hook = lookup;
    cpu.lookup_context = &t.rec;

    cpu.state->pc = 0x300;
    cpu.state->icount = 4;  // BRA takes two cycles
    sh3_execute(cpu);
    // Of the 4 cycles BRA takes 2 and its slot 1, which leaves 1 for the NOP at 0x308; 0x30A is
    // not reached.
    EXPECT_EQ(t.rec.miss_queue, (std::vector<uint32_t>{0x300, 0x308}));  // never the slot

    t.rec.miss_queue.clear();
    t.rec.miss_marks.zero();
    cpu.state->pc = 0x100;
    cpu.state->icount = 2;
    sh3_execute(cpu);
    EXPECT_EQ(t.rec.miss_queue, (std::vector<uint32_t>{0x100, 0x102}));
    std::string error;
    ASSERT_TRUE(t.rec.translate_misses(error));
    // The translation has to be collected before its module can be found by the lookup.
    ASSERT_TRUE(t.collect(error));
    ASSERT_EQ(t.rec.modules.size(), 1u);

    cpu.state->pc = 0x102;
    cpu.state->icount = 5;
    sh3_execute(cpu);
    EXPECT_EQ(last_native.calls, 1);
    // 0x102 was queued second, after 0x100, and is entered through label 1 of the same module.
    EXPECT_EQ(last_native.label, 1);
    EXPECT_EQ(last_native.pc, 0x102u);
    EXPECT_EQ(cpu.native_entries, 1u);
    // The budget of 5 less the 0 that recording_entry leaves in icount.
    EXPECT_EQ(cpu.native_cycles, 5u);
}

}  // namespace
