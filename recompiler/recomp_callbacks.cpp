#include "recompiler/recomp_callbacks.h"

#include "sh3/sh3_execute.h"
#include "sh3/sh3_memory.h"
#include "recompiler/sh3_recompiler.h"

namespace {

sh3_core& cpu_of(void* D) { return *static_cast<sh3_core*>(D); }

// Runs a callback's work; an exception is handed to the run loop, which
// throws it again once the native code has returned.
template <class Work>
auto fault_safe(void* D, Work work) noexcept -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        sh3_native_fault(cpu_of(D));
        return decltype(work())();
    }
}

}  // namespace

uint32_t rc_rb(void* D, uint32_t addr) noexcept
{
    return fault_safe(D, [&] { return sh3_read8(cpu_of(D), addr) & 0xFF; });
}
uint32_t rc_rw(void* D, uint32_t addr) noexcept
{
    return fault_safe(D, [&] { return sh3_read16(cpu_of(D), addr) & 0xFFFF; });
}
uint32_t rc_rl(void* D, uint32_t addr) noexcept
{
    return fault_safe(D, [&] { return sh3_read32(cpu_of(D), addr); });
}
void rc_wb(void* D, uint32_t addr, uint32_t value) noexcept
{
    fault_safe(D, [&] { sh3_write8(cpu_of(D), addr, value & 0xFF); });
}
void rc_ww(void* D, uint32_t addr, uint32_t value) noexcept
{
    fault_safe(D, [&] { sh3_write16(cpu_of(D), addr, value & 0xFFFF); });
}
void rc_wl(void* D, uint32_t addr, uint32_t value) noexcept
{
    fault_safe(D, [&] { sh3_write32(cpu_of(D), addr, value); });
}
void rc_exec(void* D, uint32_t opcode) noexcept
{
    fault_safe(D, [&] { sh3_execute_one(cpu_of(D), static_cast<uint16_t>(opcode)); });
}
// The run loop's own choice of source: the pending one with the greatest
// priority word, ties to the lower number.
void rc_irq(void* D) noexcept
{
    fault_safe(D, [&] { sh3_take_interrupt(cpu_of(D)); });
}
void rc_codew(void*, uint32_t addr, uint32_t size) noexcept
{
    if (recomp_current)
        recomp_current->on_code_write(addr, size);
}

const recomp_callback_symbol recomp_callback_symbols[RECOMP_CALLBACK_COUNT] = {
    {"rc_rb", reinterpret_cast<const void*>(&rc_rb)},       {"rc_rw", reinterpret_cast<const void*>(&rc_rw)},
    {"rc_rl", reinterpret_cast<const void*>(&rc_rl)},       {"rc_wb", reinterpret_cast<const void*>(&rc_wb)},
    {"rc_ww", reinterpret_cast<const void*>(&rc_ww)},       {"rc_wl", reinterpret_cast<const void*>(&rc_wl)},
    {"rc_exec", reinterpret_cast<const void*>(&rc_exec)},   {"rc_irq", reinterpret_cast<const void*>(&rc_irq)},
    {"rc_codew", reinterpret_cast<const void*>(&rc_codew)},
};
