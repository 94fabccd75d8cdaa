// Misses that the lookup hook queues are compiled by TinyCC on the
// background thread and installed when the main thread collects the job.
#include <thread>

#include "recompiler/recomp_decode.h"
#include "tests/recompiler/native_fixture.h"

namespace {

constexpr uint16_t NOP = 0x0009, SLEEP = 0x001B;

void wait_for_job(sh3_recompiler& rec)
{
    while (rec.job && !rec.job_done.load())
        std::this_thread::yield();
}

TEST(BackgroundCompile, QueuedMissesRunNativelyAfterCollection)
{
    native_machine machine;
    const uint32_t A = 0x8C004000, B = 0x8C005000;
    for (uint32_t a = 0; a < 0x20; a += 2) {
        machine.bus.poke(A + a, 2, 0x7101);  // ADD #1,R1
        machine.bus.poke(B + a, 2, 0x7202);  // ADD #2,R2
    }
    machine.bus.poke(A + 0x20, 2, SLEEP);
    machine.bus.poke(B + 0x20, 2, SLEEP);
    machine.translate({0x8C006000});  // attach, with nothing of A or B translated
    machine.bus.poke(0x8C006000, 2, NOP);
    const std::vector<uint64_t> ram = machine.bus.ram;

    S_ start{};
    start.sr = 0x700000F0;
    start.icount = 4;
    for (uint32_t pc : {A, B}) {
        start.pc = pc;
        EXPECT_EQ(machine.run(start, ram, true).native_entries, 0u);
    }
    std::string error;
    ASSERT_TRUE(machine.rec.translate_misses(error)) << error;  // starts the compile
    ASSERT_NE(machine.rec.job, nullptr);
    wait_for_job(machine.rec);
    ASSERT_TRUE(machine.rec.translate_misses(error)) << error;  // installs it
    EXPECT_EQ(machine.rec.installed_modules, 2u);

    for (uint32_t pc : {A, B}) {
        start.pc = pc;
        const run_outcome interpreted = machine.run(start, ram, false);
        const run_outcome native = machine.run(start, ram, true);
        EXPECT_EQ(native.native_entries, 1u);
        EXPECT_TRUE(same_outcome(interpreted, native));
    }
}

}  // namespace
