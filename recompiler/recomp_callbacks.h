// The functions generated code calls back into the emulator: memory
// accesses it does not serve from the host images, the interpreter's step
// for instructions without a template, interrupt acceptance, and the notice
// that it stored into translated code. D is the CPU object (sh3_core) that
// the run loop handed to the module. No exception may leave them, since
// they are called from code that has no unwind information: one raised in
// the emulator is handed to the run loop (sh3_native_fault), which throws
// it again after the native code has returned.
#pragma once

#include <cstdint>

uint32_t rc_rb(void* D, uint32_t addr) noexcept;
uint32_t rc_rw(void* D, uint32_t addr) noexcept;
uint32_t rc_rl(void* D, uint32_t addr) noexcept;
void rc_wb(void* D, uint32_t addr, uint32_t value) noexcept;
void rc_ww(void* D, uint32_t addr, uint32_t value) noexcept;
void rc_wl(void* D, uint32_t addr, uint32_t value) noexcept;
void rc_exec(void* D, uint32_t opcode) noexcept;
void rc_irq(void* D) noexcept;
void rc_codew(void* D, uint32_t addr, uint32_t size) noexcept;

// The names the unit's prelude declares, bound to the functions above.
struct recomp_callback_symbol {
    const char* name;
    const void* address;
};
inline constexpr int RECOMP_CALLBACK_COUNT = 9;
extern const recomp_callback_symbol recomp_callback_symbols[RECOMP_CALLBACK_COUNT];
