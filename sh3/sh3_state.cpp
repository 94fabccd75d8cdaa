// The CPU's save-state section (95,949 bytes, little-endian). The nine
// timers are saved with the board's timer list, not here.
#include <cstring>

#include "sh3/sh3_sources.h"

namespace {

// The register words of item 6, in their saved order.
template <typename Core, typename Word>
void for_each_register(Core& cpu, Word&& word)
{
    word(cpu.tmu.tstr);
    for (auto& v : cpu.tmu.tcnt) word(v);
    for (auto& v : cpu.tmu.tcr) word(v);
    for (auto& v : cpu.tmu.tcor) word(v);
    word(cpu.tmu.tocr);
    word(cpu.tmu.tcpr2);
    word(cpu.ipra);
    word(cpu.iprc);
    for (auto& v : cpu.dmac.sar) word(v);
    for (auto& v : cpu.dmac.dar) word(v);
    for (auto& v : cpu.dmac.chcr) word(v);
    for (auto& v : cpu.dmac.dmatcr) word(v);
    word(cpu.dmac.dmaor);
}

template <typename Core, typename Word>
void for_each_dma_array(Core& cpu, Word&& word)
{
    auto& d = cpu.dma_channel;
    for (auto* a : {&d.active, &d.source, &d.destination, &d.count, &d.unit_size, &d.source_mode,
                    &d.destination_mode, &d.request_source})
        for (auto& v : *a) word(v);
}

// Sources the SH-3 raises: IRQ0-IRQ3, DMTE0-DMTE3, TUNI0-TUNI2.
bool raisable(int s)
{
    return (s >= SH3_SOURCE_IRQ0 && s < SH3_SOURCE_IRQ0 + 4) || (s >= SH3_SOURCE_DMTE0 && s < SH3_SOURCE_DMTE0 + 4) ||
           (s >= SH3_SOURCE_TUNI0 && s < SH3_SOURCE_TUNI0 + 3);
}

bool pending_consistent(const sh3_core& cpu)
{
    uint32_t count = 0;
    for (int s = 0; s < SH3_SOURCE_SLOTS; s++) {
        const int32_t p = cpu.pending[s];
        if (p != 0 && p != 1)
            return false;
        if (p && !raisable(s))
            return false;
        count += uint32_t(p);
    }
    return count == cpu.state->m_pending_irq;
}

// The priority words a running CPU can hold: the defaults, IPRA's levels on
// sources 56-62 and IPRC's on 39-42 (IRQ levels keep their defaults until
// IPRC is first written, which leaves IPRC 0 when never written).
bool priorities_consistent(const sh3_core& cpu)
{
    if (cpu.ipra > 0xFFFF || cpu.iprc > 0xFFFF)
        return false;
    int32_t expected[SH3_SOURCE_SLOTS] = {};
    for (int s = 0; s < SH3_SOURCE_COUNT; s++)
        expected[s] = sh3_default_priority(s);
    auto set_level = [&](int s, uint32_t level) {
        expected[s] = int32_t((uint32_t(expected[s]) & ~0xFF00u) | (level << 8));
    };
    const uint32_t a = cpu.ipra;
    const uint32_t ipra_levels[7] = {(a >> 12) & 15, (a >> 8) & 15, (a >> 4) & 15, (a >> 4) & 15,
                                     a & 15,         a & 15,        a & 15};
    for (int i = 0; i < 7; i++)
        set_level(SH3_SOURCE_TUNI0 + i, ipra_levels[i]);

    bool irq_defaults = cpu.iprc == 0;
    for (int n = 0; n < 4; n++)
        irq_defaults = irq_defaults && cpu.priority[SH3_SOURCE_IRQ0 + n] == expected[SH3_SOURCE_IRQ0 + n];
    if (!irq_defaults) {
        for (int n = 0; n < 4; n++)
            set_level(SH3_SOURCE_IRQ0 + n, (cpu.iprc >> (4 * n)) & 15);
    }
    return std::memcmp(expected, cpu.priority, sizeof expected) == 0;
}

bool clocks_consistent(sh3_core& cpu)
{
    const int32_t saved[4] = {cpu.clock_mode, cpu.cpu_clock, cpu.bus_clock, cpu.peripheral_clock};
    sh3_clock_setup(cpu);
    const int32_t derived[4] = {cpu.clock_mode, cpu.cpu_clock, cpu.bus_clock, cpu.peripheral_clock};
    return std::memcmp(saved, derived, sizeof saved) == 0;
}

bool refresh_timer_parked(const sh3_core& cpu)
{
    const sim_timer* refresh = cpu.timers[SH3_TIMER_REFRESH];
    return !refresh || !refresh->enabled || time_is_never(refresh->expire);
}

// The FPU handlers index register pairs with the PR copy: it and the SZ copy
// must be 0 or 1 and agree with FPSCR, which holds 22 bits.
bool fpu_consistent(const sh3_core& cpu)
{
    const S_& s = *cpu.state;
    return (s.m_fpscr & ~0x3FFFFFu) == 0 && s.m_fpu_pr == int32_t((s.m_fpscr >> 19) & 1) &&
           s.m_fpu_sz == int32_t((s.m_fpscr >> 20) & 1);
}

}  // namespace

void sh3_state_write(const sh3_core& cpu, state_stream& out)
{
    state_put_bytes(out, cpu.state, sizeof(S_));
    for (int32_t v : cpu.priority) state_put_i32(out, v);
    for (int32_t v : cpu.pending) state_put_i32(out, v);
    for (int8_t v : cpu.line_state) state_put_i8(out, v);
    for (uint32_t v : cpu.m_m) state_put_u32(out, v);
    for_each_register(cpu, [&](uint32_t v) { state_put_u32(out, v); });
    state_put_i32(out, cpu.refresh_base);

    state_put_i32(out, cpu.nmi_line_state);
    state_put_i32(out, cpu.irl_level);
    state_put_i32(out, cpu.irl_spare[0]);
    state_put_i32(out, cpu.irl_spare[1]);
    state_put_i32(out, cpu.clock_mode);
    state_put_i32(out, cpu.cpu_clock);
    state_put_i32(out, cpu.bus_clock);
    state_put_i32(out, cpu.peripheral_clock);
    for (int32_t v : cpu.clock_spare) state_put_i32(out, v);
    state_put_i32(out, cpu.exception_taken);
    state_put_u32(out, cpu.mmu_enabled ? 1 : 0);

    for_each_dma_array(cpu, [&](int32_t v) { state_put_i32(out, v); });
    for (uint32_t v : cpu.upper) state_put_u32(out, v);
    for (uint32_t v : cpu.lower) state_put_u32(out, v);
}

void sh3_state_read(sh3_core& cpu, state_reader& r)
{
    state_reader_bytes(r, cpu.state, sizeof(S_));
    for (int32_t& v : cpu.priority) state_reader_i32(r, v);
    for (int32_t& v : cpu.pending) state_reader_i32(r, v);
    for (int8_t& v : cpu.line_state) state_reader_i8(r, v);
    for (uint32_t& v : cpu.m_m) state_reader_u32(r, v);
    for_each_register(cpu, [&](uint32_t& v) { state_reader_u32(r, v); });
    state_reader_i32(r, cpu.refresh_base);

    int32_t word = 0;
    state_reader_i32(r, word);
    cpu.nmi_line_state = int8_t(word & 0xFF);
    state_reader_i32(r, cpu.irl_level);
    state_reader_i32(r, cpu.irl_spare[0]);
    state_reader_i32(r, cpu.irl_spare[1]);
    state_reader_i32(r, cpu.clock_mode);
    state_reader_i32(r, cpu.cpu_clock);
    state_reader_i32(r, cpu.bus_clock);
    state_reader_i32(r, cpu.peripheral_clock);
    for (int32_t& v : cpu.clock_spare) state_reader_i32(r, v);
    state_reader_i32(r, cpu.exception_taken);
    state_reader_i32(r, word);
    cpu.mmu_enabled = word != 0;

    for_each_dma_array(cpu, [&](int32_t& v) { state_reader_i32(r, v); });
    for (uint32_t& v : cpu.upper) state_reader_u32(r, v);
    for (uint32_t& v : cpu.lower) state_reader_u32(r, v);

    if (r.failed)
        return;
    // Contents the running CPU could not have produced would reach paths the
    // board never takes (fatal errors, out-of-range sources): refuse them.
    if (!pending_consistent(cpu) || !priorities_consistent(cpu) || !clocks_consistent(cpu) ||
        !refresh_timer_parked(cpu) || !fpu_consistent(cpu))
        r.failed = 1;
}
