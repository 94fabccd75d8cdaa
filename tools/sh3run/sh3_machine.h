// A machine for static user-mode SH programs: 4 MB of ROM at 0 and 16 MB of
// RAM at 0x0C000000 (the board's layout), the SH-3 CPU, and Linux-style
// system calls through trapa #0x17 (r3 = number: 1 exit(r4), 4 write(r4 fd,
// r5 buffer, r6 length); result in r0). The trap vector lives in a small
// service page at 0x1F000000 whose handler stores to a service port and
// returns with RTE, so the CPU takes the trap exactly as it would any other.
// ROM and RAM are held as the board holds them, in the bus-word layout
// (core/bus_word.h), so that the recompiler can run the program natively.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/zero_memory.h"
#include "sh3/sh3_core.h"
#include "recompiler/sh3_recompiler.h"
#include "tools/sh3run/sh3_elf.h"

class sh3_machine {
public:
    static constexpr uint32_t ROM_BASE = 0x00000000, ROM_SIZE = 0x00400000;
    static constexpr uint32_t RAM_BASE = 0x0C000000, RAM_SIZE = 0x01000000;
    // Where a program's segments may load.
    static constexpr sh3_elf_area memory_areas[] = {{ROM_BASE, ROM_SIZE}, {RAM_BASE, RAM_SIZE}};
    static constexpr uint32_t SERVICE_BASE = 0x1F000000, SERVICE_SIZE = 0x1000;

    enum class outcome { exited, fault, instruction_limit };
    struct result {
        outcome how = outcome::exited;
        int exit_code = 0;
        std::string message;  // for a fault
    };

    // Where the program's writes to fd 1 and 2 go; by default the host's
    // standard output and error.
    using output_fn = void (*)(void* user, int fd, const uint8_t* data, uint32_t size);

    sh3_machine();
    ~sh3_machine();
    sh3_machine(const sh3_machine&) = delete;
    sh3_machine& operator=(const sh3_machine&) = delete;

    // Loads the segments at their addresses (each must lie in ROM or RAM)
    // and prepares the CPU: pc = entry, R15 = top of RAM, SR = 0.
    bool load(const sh3_elf_image& image, std::string& error);
    void set_output(output_fn fn, void* user);

    // From now on runs translated code wherever it can: starts the
    // recompiler once the interpreter has run as long as its start-up costs,
    // then, between slices, translates what the CPU has reached once it has
    // run long enough on the interpreter to pay for the compile. A compile failure leaves the rest
    // of the run to the interpreter.
    // The recompiler takes its debugging and dump options from `options`.
    void enable_native(const run_options& options = {});

    // Runs until the program exits or faults, or after about max_insns
    // instructions (0: no limit; native code counts a cycle as an instruction).
    result run(uint64_t max_insns);

    uint64_t instructions() const;  // interpreted instructions
    // A stop cuts a slice short in the trap handler, which is always interpreted.
    uint64_t interpreted_cycles() const { return cpu_->interp_cycles - cycles_cut_; }
    uint64_t native_cycles() const { return cpu_->native_cycles; }
    double native_share() const;  // of the cycles, 0 to 1
    uint64_t cycles() const;      // both, less what a stop cut off
    // Host time spent translating (trace, C text, TinyCC, install), in ms.
    double translate_ms() const { return translate_ms_; }
    // The recompiler once native code is enabled, else null.
    const sh3_recompiler* recompiler() const { return recompiler_.get(); }

private:
    static uint8_t read8(void* user, uint32_t address);
    static uint16_t read16(void* user, uint32_t address);
    static uint32_t read32(void* user, uint32_t address);
    static uint64_t read64(void* user, uint32_t address);
    static void write8(void* user, uint32_t address, uint8_t value);
    static void write16(void* user, uint32_t address, uint16_t value);
    static void write32(void* user, uint32_t address, uint32_t value);
    static void write64(void* user, uint32_t address, uint64_t value);
    static void default_output(void* user, int fd, const uint8_t* data, uint32_t size);

    // The image and offset of `size` bytes at a bus address in ROM or RAM,
    // or a null image.
    struct span {
        zero_table<uint64_t>* image;
        uint32_t offset;
    };
    span locate(uint32_t address, uint32_t size);
    uint32_t read_bytes(uint32_t address, int size);
    void write_bytes(uint32_t address, int size, uint32_t value);
    void service_call();
    void stop(outcome how, int exit_code, std::string message);
    void start_native_lookup();
    void translate_reached_code();

    std::unique_ptr<sh3_core> cpu_;
    zero_table<uint64_t> rom_, ram_;              // only the pages the program touches cost memory
    std::unique_ptr<sh3_recompiler> recompiler_;  // native wanted
    bool native_started_ = false;                 // the lookup hook has been installed
    output_fn output_ = default_output;
    void* output_user_ = nullptr;
    bool stopped_ = false;
    uint64_t cycles_cut_ = 0;
    // Interpreted cycles since the last translation, less those of slices that
    // ended in code left to the interpreter.
    uint64_t payable_cycles_ = 0;
    double translate_ms_ = 0;
    result result_;
};
