// The CPU's data accesses to the board. Addresses at or above 0xE0000000
// (the on-chip store-queue and register areas) pass unchanged; all others
// lose the area bits (mask 0x1FFFFFFF). Instruction fetches always mask.
#pragma once

#include <cstdint>

#include "sh3/sh3_core.h"

inline constexpr uint32_t SH3_AREA_MASK = 0x1FFFFFFF;

inline uint32_t sh3_bus_address(uint32_t address) { return address >= 0xE0000000u ? address : address & SH3_AREA_MASK; }

inline uint32_t sh3_read8(sh3_core& cpu, uint32_t address)
{
    return cpu.callbacks.read8(cpu.callbacks.user, sh3_bus_address(address));
}
inline uint32_t sh3_read16(sh3_core& cpu, uint32_t address)
{
    return cpu.callbacks.read16(cpu.callbacks.user, sh3_bus_address(address));
}
inline uint32_t sh3_read32(sh3_core& cpu, uint32_t address)
{
    return cpu.callbacks.read32(cpu.callbacks.user, sh3_bus_address(address));
}
inline void sh3_write8(sh3_core& cpu, uint32_t address, uint32_t value)
{
    cpu.callbacks.write8(cpu.callbacks.user, sh3_bus_address(address), static_cast<uint8_t>(value));
}
inline void sh3_write16(sh3_core& cpu, uint32_t address, uint32_t value)
{
    cpu.callbacks.write16(cpu.callbacks.user, sh3_bus_address(address), static_cast<uint16_t>(value));
}
inline void sh3_write32(sh3_core& cpu, uint32_t address, uint32_t value)
{
    cpu.callbacks.write32(cpu.callbacks.user, sh3_bus_address(address), value);
}

inline uint16_t sh3_fetch(sh3_core& cpu, uint32_t pc)
{
    return cpu.callbacks.read16(cpu.callbacks.user, pc & SH3_AREA_MASK);
}
