// The CPU as the CPU tests set it up (scheduler, timers, test bus), for the
// CPU state target and its seeds.
#pragma once

#include "sh3/sh3_execute.h"
#include "tests/sh3/sh3_fixture.h"

struct cpu_rig : Sh3Fixture {
    cpu_rig() { SetUp(); }
    ~cpu_rig() override { TearDown(); }
    void TestBody() override {}

    sh3_core& core() { return cpu; }
    // Runs the on-chip timers for n cycles, then n cycles of instructions.
    void run(int32_t n)
    {
        run_cycles(uint64_t(n));
        regs.icount = n;
        sh3_execute(cpu);
    }
};
