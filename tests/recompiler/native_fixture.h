// A CPU on a bus with the board's memory layout in small (ROM at 0, RAM at
// 0x0C000000, both in the bus-word layout), which runs the same start state
// once on the interpreter and once through the recompiler, so that the two
// can be compared word for word.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bus_word.h"
#include "core/execute_state.h"
#include "sh3/sh3_core.h"
#include "sh3/sh3_execute.h"
#include "recompiler/recomp_native_backend.h"
#include "recompiler/sh3_recompiler.h"

struct bus_access {
    char kind;  // 'R' or 'W'
    int width;
    uint32_t address;
    uint32_t value;
    uint32_t pc;  // S_::pc when the bus saw the access
    bool operator==(const bus_access&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const bus_access& a)
{
    char text[80];
    std::snprintf(text, sizeof text, "%c%d[%08X]=%08X pc %08X", a.kind, a.width, a.address, a.value, a.pc);
    return out << text;
}

// The bus logs what the board would see beyond plain memory: every access
// outside ROM and RAM, reads of the watched word, and ROM writes. RAM
// writes notify the recompiler of stores into translated code, as the
// board's handlers do.
class native_bus {
public:
    static constexpr uint32_t ROM_SIZE = 0x10000;
    static constexpr uint32_t RAM_BASE = 0x0C000000;
    static constexpr uint32_t RAM_SIZE = 0x20000;
    static constexpr uint32_t WATCHED = RAM_BASE + 0x1234;

    std::vector<uint64_t> rom = std::vector<uint64_t>(ROM_SIZE / 8);
    std::vector<uint64_t> ram = std::vector<uint64_t>(RAM_SIZE / 8);
    std::vector<bus_access> log;
    S_* state = nullptr;
    sh3_recompiler* recompiler = nullptr;

    // Byte by byte, so that an unaligned value may be placed too.
    static uint32_t get(const std::vector<uint64_t>& image, uint32_t offset, int width)
    {
        uint32_t v = 0;
        for (int i = 0; i < width; i++)
            v = v << 8 | bus_read8(image.data(), offset + i);
        return v;
    }
    static void put(std::vector<uint64_t>& image, uint32_t offset, int width, uint32_t value)
    {
        for (int i = width - 1; i >= 0; i--, value >>= 8)
            bus_write8(image.data(), offset + i, static_cast<uint8_t>(value));
    }
    // Places a value at a virtual address of ROM or RAM.
    void poke(uint32_t address, int width, uint32_t value)
    {
        const uint32_t p = address & 0x1FFFFFFF;
        if (p >= RAM_BASE)
            put(ram, p - RAM_BASE, width, value);
        else
            put(rom, p, width, value);
    }

    uint32_t read(uint32_t address, int width)
    {
        const uint32_t aligned = address & ~static_cast<uint32_t>(width - 1);
        if (aligned - RAM_BASE < RAM_SIZE) {
            const uint32_t v = get(ram, aligned - RAM_BASE, width);
            if (((aligned - RAM_BASE) & ~7u) == ((WATCHED - RAM_BASE) & ~7u))
                note('R', width, address, v);
            return v;
        }
        if (aligned < ROM_SIZE)
            return get(rom, aligned, width);
        // Elsewhere the bus answers with a value made from the address.
        const uint32_t v = (address * 0x9E3779B1u) >> (32 - 8 * width);
        note('R', width, address, v);
        return v;
    }
    void write(uint32_t address, int width, uint32_t value)
    {
        const uint32_t aligned = address & ~static_cast<uint32_t>(width - 1);
        if (aligned - RAM_BASE < RAM_SIZE) {
            put(ram, aligned - RAM_BASE, width, value);
            if (recompiler && recompiler->codemap[(aligned - RAM_BASE) >> 1])
                recompiler->on_code_write(aligned, width);
            return;
        }
        note('W', width, address, value);
    }
    void note(char kind, int width, uint32_t address, uint32_t value)
    {
        log.push_back({kind, width, address, value, state ? state->pc : 0});
    }

    sh3_callback_table table()
    {
        sh3_callback_table t{};
        t.user = this;
        t.read8 = [](void* u, uint32_t a) { return static_cast<uint8_t>(static_cast<native_bus*>(u)->read(a, 1)); };
        t.read16 = [](void* u, uint32_t a) { return static_cast<uint16_t>(static_cast<native_bus*>(u)->read(a, 2)); };
        t.read32 = [](void* u, uint32_t a) { return static_cast<native_bus*>(u)->read(a, 4); };
        t.read64 = [](void*, uint32_t) -> uint64_t { return 0; };
        t.write8 = [](void* u, uint32_t a, uint8_t v) { static_cast<native_bus*>(u)->write(a, 1, v); };
        t.write16 = [](void* u, uint32_t a, uint16_t v) { static_cast<native_bus*>(u)->write(a, 2, v); };
        t.write32 = [](void* u, uint32_t a, uint32_t v) { static_cast<native_bus*>(u)->write(a, 4, v); };
        t.write64 = [](void*, uint32_t, uint64_t) {};
        return t;
    }
};

// What one run leaves behind.
struct run_outcome {
    S_ state;
    std::vector<uint64_t> ram;
    std::vector<bus_access> log;
    uint64_t native_entries;
    std::vector<int32_t> pending;
    int32_t exception_taken;
};

class native_machine {
public:
    native_bus bus;
    std::unique_ptr<sh3_core> cpu = std::make_unique<sh3_core>();
    execute_state exec;
    sh3_recompiler rec;

    native_machine()
    {
        cpu->state = &cpu->regs;
        cpu->m_cpu_type = CPU_TYPE_SH3;
        cpu->address_mask = 0x1FFFFFFF;
        cpu->callbacks = bus.table();
        cpu->exec = &exec;
        bus.state = cpu->state;
    }

    recomp_memory_desc desc()
    {
        return {bus.rom.data(),       native_bus::ROM_SIZE, bus.ram.data(),
                native_bus::RAM_BASE, native_bus::RAM_SIZE, native_bus::WATCHED};
    }
    // Drops every translation and translates from the addresses at once.
    void translate(const std::vector<uint32_t>& addresses)
    {
        rec.attach_memory(desc());
        std::string error;
        ASSERT_TRUE(rec.translate_list(addresses, error)) << error;
        bus.recompiler = &rec;
        translated_from_ = addresses;
        invalidations_seen_ = rec.invalidations;
    }

    // Runs one slice from the start state and memory; native runs go through
    // the lookup hook, the others are interpreted throughout.
    run_outcome run(const S_& start, const std::vector<uint64_t>& ram, bool native)
    {
        std::copy(ram.begin(), ram.end(), bus.ram.begin());
        if (native && rec.invalidations != invalidations_seen_)
            translate(translated_from_);
        bus.log.clear();
        *cpu->state = start;
        cpu->native_entries = 0;
        cpu->exception_taken = 0;
        std::memcpy(cpu->pending, pending_, sizeof pending_);
        cpu->lookup_hook = native ? recomp_native_lookup : nullptr;
        cpu->lookup_context = native ? &rec : nullptr;
        sh3_execute(*cpu);
        return {*cpu->state,
                bus.ram,
                bus.log,
                cpu->native_entries,
                std::vector<int32_t>(cpu->pending, cpu->pending + SH3_SOURCE_COUNT),
                cpu->exception_taken};
    }

    // A source pending at the start of every run.
    void make_pending(int source, int32_t priority_word)
    {
        cpu->priority[source] = priority_word;
        pending_[source] = 1;
    }

private:
    std::vector<uint32_t> translated_from_;
    uint32_t invalidations_seen_ = 0;
    int32_t pending_[SH3_SOURCE_SLOTS] = {};
};

inline std::string describe_difference(const S_& a, const S_& b)
{
    const uint32_t* wa = reinterpret_cast<const uint32_t*>(&a);
    const uint32_t* wb = reinterpret_cast<const uint32_t*>(&b);
    std::string text;
    for (size_t i = 0; i < sizeof(S_) / 4; i++) {
        if (wa[i] == wb[i])
            continue;
        char line[64];
        std::snprintf(line, sizeof line, " word %zu: %08X vs %08X;", i, wa[i], wb[i]);
        text += line;
    }
    return text;
}

// The interpreter's and the native run's outcomes agree in every S_ word,
// memory, bus log and exception state.
inline ::testing::AssertionResult same_outcome(const run_outcome& interpreted, const run_outcome& native)
{
    if (std::memcmp(&interpreted.state, &native.state, sizeof(S_)) != 0)
        return ::testing::AssertionFailure() << "S_ differs:" << describe_difference(interpreted.state, native.state);
    if (interpreted.ram != native.ram)
        return ::testing::AssertionFailure() << "RAM differs";
    if (interpreted.log != native.log) {
        auto failure = ::testing::AssertionFailure() << "bus logs differ:\n interpreted:";
        for (const bus_access& a : interpreted.log)
            failure << " " << a;
        failure << "\n native:";
        for (const bus_access& a : native.log)
            failure << " " << a;
        return failure;
    }
    if (interpreted.pending != native.pending || interpreted.exception_taken != native.exception_taken)
        return ::testing::AssertionFailure() << "exception state differs";
    return ::testing::AssertionSuccess();
}
