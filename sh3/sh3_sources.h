// The SH-3's exception sources: their default priority words and event
// codes, and the raise/withdraw steps the on-chip devices share.
#pragma once

#include <cstdint>

#include "sh3/sh3_core.h"

inline constexpr int32_t SH3_NO_INTEVT2 = -1;

struct sh3_source_info {
    uint8_t exception_class;  // 3 resets, 2 general exceptions, 1 NMI, 0 interrupts
    uint8_t order;            // within the class, higher first
    uint8_t level;            // default interrupt level
    int32_t intevt2;          // SH3_NO_INTEVT2 when the source has no code
    int32_t expevt;
};

extern const sh3_source_info sh3_sources[SH3_SOURCE_COUNT];

// class << 24 | order << 16 | level << 8 | (255 - source).
int32_t sh3_default_priority(int source);

inline int32_t sh3_source_level(const sh3_core& cpu, int source) { return (cpu.priority[source] >> 8) & 0xFF; }
inline void sh3_set_source_level(sh3_core& cpu, int source, uint32_t level)
{
    cpu.priority[source] = int32_t((uint32_t(cpu.priority[source]) & ~0xFF00u) | ((level & 0xFF) << 8));
}

// Marks a source pending (when it is not already) and rechecks.
void sh3_source_raise(sh3_core& cpu, int source);
// Clears a pending source (when it is pending) and rechecks.
void sh3_source_withdraw(sh3_core& cpu, int source);
