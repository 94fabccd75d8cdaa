// Test fixture: small ROM and RAM images in the bus layout of 64-bit host
// words, and a back end whose modules are host functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/bus_word.h"
#include "recompiler/sh3_recompiler.h"

inline constexpr uint32_t TEST_RAM_BASE = 0x0C000000;

struct test_images {
    std::vector<uint64_t> rom, ram;
    test_images(uint32_t rom_size, uint32_t ram_size) : rom(rom_size / 8), ram(ram_size / 8) {}

    static void put16(std::vector<uint64_t>& image, uint32_t offset, uint16_t value)
    {
        bus_write16(image.data(), offset, value);
    }
    // Places an instruction word at a virtual or physical address.
    void put(uint32_t address, uint16_t opcode)
    {
        const uint32_t p = address & RECOMP_ADDRESS_MASK;
        if (p >= TEST_RAM_BASE)
            put16(ram, p - TEST_RAM_BASE, opcode);
        else
            put16(rom, p, opcode);
    }
    void fill(uint16_t opcode)
    {
        for (uint32_t o = 0; o < rom.size() * 8; o += 2)
            put16(rom, o, opcode);
        for (uint32_t o = 0; o < ram.size() * 8; o += 2)
            put16(ram, o, opcode);
    }
    recomp_memory_desc desc()
    {
        return {rom.data(),    static_cast<uint32_t>(rom.size() * 8), ram.data(),
                TEST_RAM_BASE, static_cast<uint32_t>(ram.size() * 8), TEST_RAM_BASE + 0x800};
    }
};

// The host back end: every unit compiles to host_entry; setups are recorded.
struct host_backend_state {
    std::vector<uint32_t> setup_numbers;  // module numbers given to setup, in call order
    C_* setup_context = nullptr;
    std::string next_error;         // the next compile fails with this text
    std::atomic<bool> hold{false};  // the compile waits while this is set
    bool out_of_memory = false;     // writing a unit throws std::bad_alloc
};
extern host_backend_state host_backend;
extern const recomp_backend host_recomp_backend;
void host_entry(void* cpu, S_* state, int32_t label);

// Opcodes used by the tests.
inline constexpr uint16_t OP_NOP = 0x0009, OP_RTS = 0x000B, OP_RTE = 0x002B, OP_SLEEP = 0x001B;
inline constexpr uint16_t op_bt(int8_t d) { return 0x8900 | static_cast<uint8_t>(d); }
inline constexpr uint16_t op_bts(int8_t d) { return 0x8D00 | static_cast<uint8_t>(d); }
inline constexpr uint16_t op_bra(int d) { return 0xA000 | (d & 0xFFF); }
inline constexpr uint16_t op_bsr(int d) { return 0xB000 | (d & 0xFFF); }
inline constexpr uint16_t op_jsr(int m) { return 0x400B | (m << 8); }

// A recompiler attached to the images, generating through the host back end.
struct test_recompiler {
    test_images images;
    sh3_recompiler rec;
    explicit test_recompiler(uint32_t rom_size = 0x1000, uint32_t ram_size = 0x1000, uint16_t filler = OP_RTE)
        : images(rom_size, ram_size)
    {
        images.fill(filler);
        host_backend.setup_numbers.clear();
        host_backend.setup_context = nullptr;
        host_backend.next_error.clear();
        host_backend.hold = false;
        host_backend.out_of_memory = false;
        rec.backend = &host_recomp_backend;
        rec.attach_memory(images.desc());
    }
    // Collects the job in flight (waiting for its compile) and starts the next one.
    bool collect(std::string& error)
    {
        while (rec.job && !rec.job_done.load())
            std::this_thread::yield();
        return rec.translate_misses(error);
    }
    // Queues a miss at each address and translates them into one installed module.
    void translate(const std::vector<uint32_t>& addresses)
    {
        int32_t label;
        for (uint32_t a : addresses)
            rec.find_native(a, &label);
        std::string error;
        rec.translate_misses(error);
        collect(error);
    }
    uint8_t codemap_at(uint32_t physical) const { return rec.codemap[(physical - TEST_RAM_BASE) >> 1]; }
};
