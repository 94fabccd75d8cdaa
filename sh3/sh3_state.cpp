// The CPU's save-state section (95,949 bytes, little-endian). The nine
// timers are saved with the board's timer list, not here.
#include <cstring>

#include "core/state_fields.h"
#include "sh3/sh3_sources.h"

namespace {

// The section's fields, in their saved order.
template <typename Io, typename Core>
void cpu_fields(Io& io, Core& cpu)
{
    io.bytes(cpu.state, sizeof(S_));
    io(cpu.priority);
    io(cpu.pending);
    io(cpu.line_state);
    io(cpu.m_m);
    io(cpu.tmu.tstr);
    io(cpu.tmu.tcnt);
    io(cpu.tmu.tcr);
    io(cpu.tmu.tcor);
    io(cpu.tmu.tocr);
    io(cpu.tmu.tcpr2);
    io(cpu.ipra);
    io(cpu.iprc);
    io(cpu.dmac.sar);
    io(cpu.dmac.dar);
    io(cpu.dmac.chcr);
    io(cpu.dmac.dmatcr);
    io(cpu.dmac.dmaor);
    io(cpu.refresh_base);

    io.template as<int32_t>(cpu.nmi_line_state);
    io(cpu.irl_level);
    io(cpu.irl_spare);
    io(cpu.clock_mode);
    io(cpu.cpu_clock);
    io(cpu.bus_clock);
    io(cpu.peripheral_clock);
    io(cpu.clock_spare);
    io(cpu.exception_taken);
    io.template flag<uint32_t>(cpu.mmu_enabled);

    auto& d = cpu.dma_channel;
    io(d.active);
    io(d.source);
    io(d.destination);
    io(d.count);
    io(d.unit_size);
    io(d.source_mode);
    io(d.destination_mode);
    io(d.request_source);
    io(cpu.upper);
    io(cpu.lower);
}

// Sources the SH-3 raises: IRQ0-IRQ3, DMTE0-DMTE3, TUNI0-TUNI2.
bool raisable(int s)
{
    return (s >= SH3_SOURCE_IRQ0 && s < SH3_SOURCE_IRQ0 + 4) || (s >= SH3_SOURCE_DMTE0 && s < SH3_SOURCE_DMTE0 + 4)
           || (s >= SH3_SOURCE_TUNI0 && s < SH3_SOURCE_TUNI0 + 3);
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
    return (s.m_fpscr & ~0x3FFFFFu) == 0 && s.m_fpu_pr == int32_t((s.m_fpscr >> 19) & 1)
           && s.m_fpu_sz == int32_t((s.m_fpscr >> 20) & 1);
}

}  // namespace

void sh3_state_write(const sh3_core& cpu, state_stream& out)
{
    state_saver io{out};
    cpu_fields(io, cpu);
}

void sh3_state_read(sh3_core& cpu, state_reader& r)
{
    state_loader io{r};
    cpu_fields(io, cpu);
    if (r.failed)
        return;
    // Contents the running CPU could not have produced would reach paths the
    // board never takes (fatal errors, out-of-range sources): refuse them.
    if (!pending_consistent(cpu) || !priorities_consistent(cpu) || !clocks_consistent(cpu) || !refresh_timer_parked(cpu)
        || !fpu_consistent(cpu))
        r.failed = 1;
}
