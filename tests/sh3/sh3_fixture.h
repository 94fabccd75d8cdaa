// An SH-3 CPU on a small test bus: 4 KB of ROM at 0, 8 KB of RAM at
// 0x0C000000 (both big-endian), recorded I/O ports, the board's clock and
// mode pins, and a scheduler whose CPU run only spends its cycles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/execute_state.h"
#include "core/scheduler.h"
#include "sh3/sh3_core.h"

// One rate feeds exec_register, input_clock, sh3_start and run_cycles, so a cycle count turns into
// time at the same speed the core was given.
inline constexpr uint32_t BOARD_CLOCK = 102400000;
inline constexpr uint32_t RAM_BASE = 0x0C000000;

struct port_write {
    uint32_t port;
    uint64_t value;
    int width;
};

struct test_bus {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000);
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x2000);
    // Indexed by the low 8 bits of the port, so ports 0x104 and 4 share a slot. Port writes are
    // only recorded and never change it.
    uint8_t port_values[0x100] = {};
    std::vector<uint32_t> port_reads;
    std::vector<port_write> port_writes;

    // Returns null for an address outside both regions. Area bits are not stripped here, so
    // 0xAC000000 does not reach the RAM at 0x0C000000.
    uint8_t* at(uint32_t address)
    {
        if (address < rom.size())
            return &rom[address];
        if (address >= RAM_BASE && address - RAM_BASE < ram.size())
            return &ram[address - RAM_BASE];
        return nullptr;
    }
    uint64_t read(uint32_t address, int bytes)
    {
        // Aligns down instead of failing, which needs bytes to be a power of two: a 4-byte access
        // at 0x0C000006 uses 0x0C000004.
        address &= ~uint32_t(bytes - 1);
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++) {
            const uint8_t* p = at(address + uint32_t(i));
            // The byte at the lowest address ends up most significant; an unmapped byte counts as
            // 0.
            v = v << 8 | (p ? *p : 0);
        }
        return v;
    }
    // Stores into rom as well as ram, which SetUp relies on for the word at address 4. Bytes that
    // map to nothing are dropped.
    void write(uint32_t address, uint64_t value, int bytes)
    {
        address &= ~uint32_t(bytes - 1);
        for (int i = 0; i < bytes; i++) {
            if (uint8_t* p = at(address + uint32_t(i)))
                *p = uint8_t(value >> (8 * (bytes - 1 - i)));
        }
    }
    uint32_t word(uint32_t address) { return uint32_t(read(address, 4)); }
    void set_word(uint32_t address, uint32_t value) { write(address, value, 4); }
};

// The lambdas capture nothing, so they convert to plain function pointers. The bus travels as a
// raw pointer in user and must outlive the table.
inline sh3_callback_table test_memory_table(test_bus& bus)
{
    sh3_callback_table t{};
    t.user = &bus;
    t.read8 = [](void* u, uint32_t a) { return uint8_t(static_cast<test_bus*>(u)->read(a, 1)); };
    t.read16 = [](void* u, uint32_t a) { return uint16_t(static_cast<test_bus*>(u)->read(a, 2)); };
    t.read32 = [](void* u, uint32_t a) { return uint32_t(static_cast<test_bus*>(u)->read(a, 4)); };
    t.read64 = [](void* u, uint32_t a) { return static_cast<test_bus*>(u)->read(a, 8); };
    t.write8 = [](void* u, uint32_t a, uint8_t v) { static_cast<test_bus*>(u)->write(a, v, 1); };
    t.write16 = [](void* u, uint32_t a, uint16_t v) { static_cast<test_bus*>(u)->write(a, v, 2); };
    t.write32 = [](void* u, uint32_t a, uint32_t v) { static_cast<test_bus*>(u)->write(a, v, 4); };
    t.write64 = [](void* u, uint32_t a, uint64_t v) { static_cast<test_bus*>(u)->write(a, v, 8); };
    return t;
}

inline sh3_port_table test_port_table(test_bus& bus)
{
    sh3_port_table t{};
    t.user = &bus;
    t.read64 = [](void* u, uint32_t port) -> uint64_t {
        auto& b = *static_cast<test_bus*>(u);
        // Logs the full port number before it is masked, so a test can tell apart ports that share
        // a slot.
        b.port_reads.push_back(port);
        return b.port_values[port & 0xFF];
    };
    t.write32 = [](void* u, uint32_t port, uint32_t v) {
        static_cast<test_bus*>(u)->port_writes.push_back({port, v, 32});
    };
    t.write64 = [](void* u, uint32_t port, uint64_t v) {
        static_cast<test_bus*>(u)->port_writes.push_back({port, v, 64});
    };
    return t;
}

// Upper-area word index of an address in 0xFFFFD000-0xFFFFFFFF.
inline uint32_t upper_index(uint32_t address) { return (address + 0x3000) >> 2; }
// 0x04000010 gives index 4; the four byte addresses of one word give the same index.
inline uint32_t lower_index(uint32_t address) { return (address - 0x04000000) >> 2; }

// Member order matters: cpu binds to *owned and regs to cpu.regs, so each must be declared after
// what it refers to.
class Sh3Fixture : public ::testing::Test {
protected:
    test_bus bus;
    scheduler s;
    execute_state exec;
    std::unique_ptr<sh3_core> owned = std::make_unique<sh3_core>();
    sh3_core& cpu = *owned;
    S_& regs = cpu.regs;
    sim_timer* stop_timer = nullptr;
    bool stopped = false;

    void SetUp() override
    {
        // Has to be in ROM before sh3_reset runs at the end of SetUp.
        bus.set_word(4, 0x0C001FF0);  // initial stack pointer
        scheduler_init(s);
        scheduler_add_quantum(s, 16666666666666666, never_time);
        stop_timer = timer_alloc(
            s, [](void* user, int32_t) { *static_cast<bool*>(user) = true; }, &stopped, 10);

        exec_register(exec, s, "maincpu", BOARD_CLOCK);
        exec.icount_ptr = &cpu.regs.icount;
        // Uses up the whole slice by zeroing icount and executes no instruction, so time passes
        // while the program counter stays put.
        exec.run = [](void* user) { static_cast<sh3_core*>(user)->state->icount = 0; };
        exec.set_line = [](void* user, int32_t line, int32_t state) {
            sh4_set_irq_line(*static_cast<sh3_core*>(user), line, state);
        };
        exec.user = &cpu;
        exec_prepare_reset(exec);

        sh3_init(cpu);
        cpu.exec = &exec;
        // The bus, pins and clock are filled in after sh3_init and before sh3_start and sh3_reset,
        // so both of those run with them in place.
        cpu.callbacks = test_memory_table(bus);
        cpu.ports = test_port_table(bus);
        cpu.mode_pins[5] = cpu.mode_pins[7] = 1;
        cpu.input_clock = int32_t(BOARD_CLOCK);
        sh3_start(cpu, BOARD_CLOCK);
        sh3_reset(cpu);
    }
    // Runs before the members are destroyed, so s is still alive here.
    void TearDown() override { scheduler_release_timers(s); }

    // Runs the scheduler for the given emulated time.
    void run_for(sim_time duration)
    {
        // Still true from an earlier run; without this the loop below would end at once.
        stopped = false;
        timer_adjust(stop_timer, duration, 0, never_time);
        while (!stopped)
            scheduler_timeslice(s);
    }
    void run_cycles(uint64_t n) { run_for(time_from_cycles(n, BOARD_CLOCK)); }

    uint32_t read_upper(uint32_t address, uint32_t mask = 0xFFFFFFFF)
    {
        return sh3_onchip_read_upper(cpu, upper_index(address), mask);
    }
    void write_upper(uint32_t address, uint32_t value, uint32_t mask = 0xFFFFFFFF)
    {
        sh3_onchip_write_upper(cpu, upper_index(address), value, mask);
    }
    uint32_t read_lower(uint32_t address, uint32_t mask = 0xFFFFFFFF)
    {
        return sh3_onchip_read_lower(cpu, lower_index(address), mask);
    }
    void write_lower(uint32_t address, uint32_t value, uint32_t mask = 0xFFFFFFFF)
    {
        sh3_onchip_write_lower(cpu, lower_index(address), value, mask);
    }
    // Takes bits 8 to 15 of the priority word: 0x0F00 gives 15.
    int32_t level(int source) const { return (cpu.priority[source] >> 8) & 0xFF; }
};

// The exact text a core fatal error leaves on stderr.
inline std::string fatal_text(const std::string& message) { return "core: fatal error: " + message; }
