// The on-chip register areas: the upper area (0xFFFFD000-0xFFFFFFFF: timer
// unit, IPRA, exception event registers) and the lower area (from
// 0x04000000: INTEVT2, IRR0/IRR1, IPRC, DMA controller, I/O port data).
// Words arrive one at a time with the accessed byte lanes in the mask.
#include <cstdio>

#include "core/fatal.h"
#include "sh3/sh3_sources.h"

namespace {

uint32_t merge(uint32_t old, uint32_t value, uint32_t mask) { return (value & mask) | (old & ~mask); }

// Upper area words.
constexpr uint32_t UPPER_FIXED_84 = 2978;
constexpr uint32_t UPPER_TOCR_TSTR = 2980;
constexpr uint32_t UPPER_TMU_FIRST = 2981;  // TCOR, TCNT, TCR per channel
constexpr uint32_t UPPER_TMU_LAST = 2989;
constexpr uint32_t UPPER_TCPR2 = 2990;
constexpr uint32_t UPPER_ICR0_IPRA = 3000;

// Lower area words.
constexpr uint32_t LOWER_INTEVT2 = 0;
constexpr uint32_t LOWER_IRR = 1;
constexpr uint32_t LOWER_PINTER_IPRC = 5;
constexpr uint32_t LOWER_DMA_FIRST = 8;  // SAR, DAR, DMATCR, CHCR per channel
constexpr uint32_t LOWER_DMA_LAST = 23;
constexpr uint32_t LOWER_DMAOR = 24;
constexpr uint32_t LOWER_PORT_FIRST = 72;  // two ports a word
constexpr uint32_t LOWER_PORT_LAST = 76;
constexpr uint32_t LOWER_PORT_L = 77;
constexpr uint32_t LOWER_LAST_READABLE = 87;

constexpr uint32_t LANES_HIGH_BYTES = 0xFF00FF00;  // bits 24-31 and 8-15
constexpr uint32_t LANES_LOW_BYTES = 0x00FF00FF;   // bits 16-23 and 0-7

constexpr uint32_t IRR_ADDRESS = 0x4000004;

uint32_t upper_port(uint32_t index) { return 0x80 + (index - LOWER_PORT_FIRST) * 0x10; }

void irr_fatal_read(const sh3_core& cpu, uint32_t mask)
{
    char text[160];
    std::snprintf(text, sizeof text, "'%s' (%08x): unmapped internal read from %08x mask %08x (IRR0/1 unused bits)\n",
                  ":maincpu", cpu.state->pc & 0x1FFFFFFF, IRR_ADDRESS, mask);
    core_fatal(text);
}

void irr_fatal_write(const sh3_core& cpu, uint32_t value, uint32_t mask)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "'%s' (%08x): unmapped internal write to %08x = %08x & %08x (IRR0/1 unused bits)\n", ":maincpu",
                  cpu.state->pc & 0x1FFFFFFF, IRR_ADDRESS, value, mask);
    core_fatal(text);
}

void iprc_write(sh3_core& cpu, uint32_t value, uint32_t mask)
{
    cpu.iprc = merge(cpu.iprc, value, mask) & 0xFFFF;
    for (int n = 0; n < 4; n++)
        sh3_set_source_level(cpu, SH3_SOURCE_IRQ0 + n, (cpu.iprc >> (4 * n)) & 15);
    sh3_irq_recheck(cpu);
}

uint32_t read_tmu(sh3_core& cpu, uint32_t index)
{
    const int channel = int(index - UPPER_TMU_FIRST) / 3;
    switch ((index - UPPER_TMU_FIRST) % 3) {
    case 0: return cpu.tmu.tcor[channel];
    case 1: return tmu_read_tcnt(cpu, channel);
    default: return cpu.tmu.tcr[channel] << 16;
    }
}

void write_tmu(sh3_core& cpu, uint32_t index, uint32_t value, uint32_t mask)
{
    const int channel = int(index - UPPER_TMU_FIRST) / 3;
    switch ((index - UPPER_TMU_FIRST) % 3) {
    case 0: cpu.tmu.tcor[channel] = merge(cpu.tmu.tcor[channel], value, mask); break;
    case 1: tmu_write_tcnt(cpu, channel, value, mask); break;
    default:
        if (mask >> 16)
            tmu_write_tcr(cpu, channel, value >> 16, mask >> 16);
        break;
    }
}

uint32_t& dma_register(sh3_core& cpu, uint32_t index)
{
    const int channel = int(index - LOWER_DMA_FIRST) / 4;
    switch ((index - LOWER_DMA_FIRST) % 4) {
    case 0: return cpu.dmac.sar[channel];
    case 1: return cpu.dmac.dar[channel];
    case 2: return cpu.dmac.dmatcr[channel];
    default: return cpu.dmac.chcr[channel];
    }
}

}  // namespace

uint32_t sh3_onchip_read_upper(sh3_core& cpu, uint32_t index, uint32_t mask)
{
    if (index >= uint32_t(SH3_UPPER_WORDS))
        return 0;
    if (index == UPPER_FIXED_84)
        return 0x84000000;
    if (index == UPPER_TOCR_TSTR) {
        if (mask & LANES_LOW_BYTES)
            core_fatal("SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n");
        uint32_t result = 0;
        if (mask & 0xFF000000)
            result |= cpu.tmu.tocr << 24;
        if (mask & 0x0000FF00)
            result |= cpu.tmu.tstr << 8;
        return result;
    }
    if (index >= UPPER_TMU_FIRST && index <= UPPER_TMU_LAST)
        return read_tmu(cpu, index);
    if (index == UPPER_TCPR2)
        return cpu.tmu.tcpr2;
    if (index == UPPER_ICR0_IPRA)
        return (cpu.upper[index] & 0xFFFF0000) | cpu.ipra;
    return cpu.upper[index];
}

void sh3_onchip_write_upper(sh3_core& cpu, uint32_t index, uint32_t value, uint32_t mask)
{
    if (index >= uint32_t(SH3_UPPER_WORDS))
        return;
    cpu.upper[index] = merge(cpu.upper[index], value, mask);
    if (index == UPPER_TOCR_TSTR) {
        if (mask & LANES_LOW_BYTES)
            core_fatal("SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n");
        if (mask & 0xFF000000)
            cpu.tmu.tocr = merge(cpu.tmu.tocr, value >> 24, mask >> 24);
        if (mask & 0x0000FF00)
            tmu_start_stop(cpu, uint8_t(value >> 8), uint8_t(mask >> 8));
    } else if (index >= UPPER_TMU_FIRST && index <= UPPER_TMU_LAST) {
        write_tmu(cpu, index, value, mask);
    } else if (index == UPPER_TCPR2) {
        cpu.tmu.tcpr2 = merge(cpu.tmu.tcpr2, value, mask);
    } else if (index == UPPER_ICR0_IPRA) {
        if (mask & 0xFFFF)
            sh3_ipr_write(cpu, value & 0xFFFF, mask & 0xFFFF);
    }
}

uint32_t sh3_onchip_read_lower(sh3_core& cpu, uint32_t index, uint32_t mask)
{
    if (index > LOWER_LAST_READABLE)
        return 0;
    if (index == LOWER_INTEVT2)
        return cpu.lower[index];
    if (index == LOWER_IRR) {
        if (!(mask & LANES_HIGH_BYTES))
            irr_fatal_read(cpu, mask);
        return cpu.lower[index];
    }
    if (index >= LOWER_DMA_FIRST && index <= LOWER_DMA_LAST)
        return dma_register(cpu, index);
    if (index == LOWER_DMAOR)
        return cpu.dmac.dmaor << 16;
    if (index >= LOWER_PORT_FIRST && index <= LOWER_PORT_LAST) {
        const sh3_port_table& ports = cpu.ports;
        if (mask > 0xFFFF)
            return uint32_t(ports.read64(ports.user, upper_port(index)) << 24);
        if (mask)
            return uint32_t(ports.read64(ports.user, upper_port(index) + 8) << 8);
        return 0;
    }
    if (index == LOWER_PORT_L)
        return mask > 0xFFFF ? uint32_t(cpu.ports.read64(cpu.ports.user, 0xD0) << 24) : 0;
    const uint32_t stored = cpu.lower[index];
    switch (index) {
    case 84:
    case 85: return (mask & LANES_HIGH_BYTES) ? stored : 0;
    case 86: return (mask > 0xFFFF || (mask & 0xFF00)) ? stored : 0;
    case 87: return (mask & 0xFF00FFFF) ? stored : 0;
    default: return 0;
    }
}

void sh3_onchip_write_lower(sh3_core& cpu, uint32_t index, uint32_t value, uint32_t mask)
{
    if (index >= uint32_t(SH3_LOWER_WORDS))
        return;
    cpu.lower[index] = merge(cpu.lower[index], value, mask);
    if (index == LOWER_IRR) {
        if (mask & LANES_LOW_BYTES)
            irr_fatal_write(cpu, value, mask);
        if (mask & 0xFF000000) {
            for (int line = 0; line < 4; line++) {
                if (!(value & (1u << (24 + line))))
                    sh4_set_irq_line(cpu, line, 0);
            }
        }
    } else if (index == LOWER_PINTER_IPRC) {
        if (mask & 0xFFFF)
            iprc_write(cpu, value & 0xFFFF, mask & 0xFFFF);
    } else if (index >= LOWER_DMA_FIRST && index <= LOWER_DMA_LAST) {
        uint32_t& reg = dma_register(cpu, index);
        reg = merge(reg, value, mask);
        if ((index - LOWER_DMA_FIRST) % 4 == 3)
            dmac_channel_update(cpu, int(index - LOWER_DMA_FIRST) / 4);
    } else if (index == LOWER_DMAOR) {
        dmac_operation_write(cpu, value >> 16, mask >> 16);
    } else if (index >= LOWER_PORT_FIRST && index <= LOWER_PORT_LAST) {
        const sh3_port_table& ports = cpu.ports;
        if (mask > 0xFFFF)
            ports.write64(ports.user, upper_port(index), (value >> 24) & 0xFF);
        if (mask & 0xFFFF)
            ports.write64(ports.user, upper_port(index) + 8, (value >> 8) & 0xFF);
    }
}

void sh3_ipr_write(sh3_core& cpu, uint32_t value, uint32_t mask)
{
    cpu.ipra = merge(cpu.ipra, value, mask) & 0xFFFF;
    const uint32_t a = cpu.ipra;
    sh3_set_source_level(cpu, SH3_SOURCE_TUNI0 + 0, (a >> 12) & 15);
    sh3_set_source_level(cpu, SH3_SOURCE_TUNI0 + 1, (a >> 8) & 15);
    sh3_set_source_level(cpu, SH3_SOURCE_TUNI0 + 2, (a >> 4) & 15);
    sh3_set_source_level(cpu, SH3_SOURCE_TUNI0 + 3, (a >> 4) & 15);
    for (int s = SH3_SOURCE_TUNI0 + 4; s <= SH3_SOURCE_TUNI0 + 6; s++)
        sh3_set_source_level(cpu, s, a & 15);
    sh3_irq_recheck(cpu);
}
