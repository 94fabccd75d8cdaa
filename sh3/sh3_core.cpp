// SH-3 CPU life cycle: initialise, start (timers, clocks, priorities) and
// reset.
#include "sh3/sh3_core.h"

#include <cstring>

#include "core/execute_state.h"

namespace {

// Brings the CPU object from raw memory to its power-on state in three steps that must run in
// order. Initialising wipes the object and points the register record pointer at its own storage,
// starting allocates the nine timers and derives the clocks, and a reset clears registers and
// peripherals. A reset re-arms the timers made at start instead of allocating new ones, and
// fetches the stack pointer over the bus, so the board's read callback must work by then.
void park(sim_timer* timer, int32_t param) { timer_adjust(timer, never_time, param, never_time); }

// Parks the nine timers: DMA channels and timer unit with their channel as
// param, refresh and calendar with 0.
void park_all_timers(sh3_core& cpu)
{
    for (int n = 0; n < 4; n++)
        park(cpu.timers[SH3_TIMER_DMA0 + n], n);
    park(cpu.timers[SH3_TIMER_REFRESH], 0);
    park(cpu.timers[SH3_TIMER_CALENDAR], 0);
    for (int n = 0; n < 3; n++)
        park(cpu.timers[SH3_TIMER_TMU0 + n], n);
}

}  // namespace

// The wipe takes the callback tables, exec, mode pins and input clock with it, so the owner fills
// those in afterwards. The state pointer is set after the wipe for the same reason.
void sh3_init(sh3_core& cpu)
{
    std::memset(&cpu, 0, sizeof cpu);
    cpu.state = &cpu.regs;
    cpu.m_cpu_type = CPU_TYPE_SH3;
    cpu.address_mask = 0x1FFFFFFF;
}

void sh3_start(sh3_core& cpu, uint32_t /*clock*/)
{
    S_& st = *cpu.state;
    st.pc = st.pr = st.sr = st.mach = st.macl = 0;
    std::memset(st.r, 0, sizeof st.r);
    st.gbr = st.vbr = 0;
    st.m_delay = 0;
    st.ea = st.pending_irq = st.pending_nmi = 0;
    st.irqline = 0;
    st.evec = st.irqsr = st.target = 0;
    st.internal_irq_level = 0;
    st.icount = 0;
    st.sleep_mode = 0;
    st.arg0 = 0;

    scheduler& sched = *cpu.exec->scheduler;
    struct allocation {
        int slot;
        timer_callback callback;
        int32_t id;
        int32_t param;
    };
    // Listed by ascending id, not by slot: the first entry has id 100 but lands in slot 6.
    const allocation order[9] = {
        {SH3_TIMER_TMU0 + 0, tmu_underflow, SH3_TIMER_ID_TMU0 + 0, 0},
        {SH3_TIMER_TMU0 + 1, tmu_underflow, SH3_TIMER_ID_TMU0 + 1, 1},
        {SH3_TIMER_TMU0 + 2, tmu_underflow, SH3_TIMER_ID_TMU0 + 2, 2},
        {SH3_TIMER_DMA0 + 0, dmac_end, SH3_TIMER_ID_DMA0 + 0, 0},
        {SH3_TIMER_DMA0 + 1, dmac_end, SH3_TIMER_ID_DMA0 + 1, 1},
        {SH3_TIMER_DMA0 + 2, dmac_end, SH3_TIMER_ID_DMA0 + 2, 2},
        {SH3_TIMER_DMA0 + 3, dmac_end, SH3_TIMER_ID_DMA0 + 3, 3},
        {SH3_TIMER_REFRESH, sh4_refresh_timer_callback, SH3_TIMER_ID_REFRESH, 0},
        {SH3_TIMER_CALENDAR, sh4_rtc_timer_callback, SH3_TIMER_ID_CALENDAR, 0},
    };
    for (const allocation& a : order) {
        cpu.timers[a.slot] = timer_alloc(sched, a.callback, &cpu, a.id);
        park(cpu.timers[a.slot], a.param);
    }
    cpu.refresh_base = 0;

    sh3_clock_setup(cpu);
    sh3_default_priorities(cpu);
    cpu.irl_level = 15;
    st.m_test_irq = 0;
}

// Clocks, mode pins, tables and icount keep their values across a reset.
void sh3_reset_common(sh3_core& cpu)
{
    S_& st = *cpu.state;
    st.pr = st.sr = st.mach = st.macl = 0;
    std::memset(st.r, 0, sizeof st.r);
    st.ea = st.gbr = st.vbr = st.m_delay = 0;
    st.m_spc = st.m_ssr = 0;
    std::memset(st.m_rbnk, 0, sizeof st.m_rbnk);
    st.m_sgr = 0;
    std::memset(st.m_fr, 0, sizeof st.m_fr);
    std::memset(st.m_xf, 0, sizeof st.m_xf);
    st.m_cpu_off = st.m_pending_irq = st.m_test_irq = 0;
    st.m_frt_input = 0;

    std::memset(cpu.priority, 0, sizeof cpu.priority);
    std::memset(cpu.pending, 0, sizeof cpu.pending);
    std::memset(cpu.m_m, 0, sizeof cpu.m_m);
    std::memset(cpu.upper, 0, sizeof cpu.upper);
    std::memset(cpu.lower, 0, sizeof cpu.lower);
    std::memset(cpu.line_state, 0, sizeof cpu.line_state);
    cpu.tmu = {};
    cpu.ipra = cpu.iprc = 0;
    cpu.dmac = {};
    cpu.nmi_line_state = 0;
    cpu.irl_level = 0;
    cpu.irl_spare[0] = cpu.irl_spare[1] = 0;

    park_all_timers(cpu);
    cpu.refresh_base = 0;

    sh3_default_priorities(cpu);
    cpu.dma_channel = {};
    std::memset(cpu.clock_spare, 0, sizeof cpu.clock_spare);

    // Has to follow park_all_timers, which would cancel it. The period is never_time, so this arms
    // a single expiry.
    timer_adjust(cpu.timers[SH3_TIMER_CALENDAR], sh3_calendar_tick, 0, never_time);

    st.pc = 0xA0000000;
    st.m_ppc = 0;
    // The initial stack pointer is the long word at address 4; loading it before the register
    // clear above would lose it. The start address is fixed, not read from memory.
    st.r[15] = cpu.callbacks.read32(cpu.callbacks.user, 4);
    // Gives 0x700000F0: privileged mode, register bank 1, exceptions blocked and interrupt mask
    // 15.
    st.sr = SH3_SR_MD | SH3_SR_RB | SH3_SR_BL | SH3_SR_IMASK;
    st.m_fpul = st.m_dbr = 0;
    st.m_fpscr = 0x40001;
    st.m_fpu_sz = st.m_fpu_pr = 0;
    // Replaces the zero from the clearing pass, since the idle level is 15.
    cpu.irl_level = 15;
    cpu.irl_spare[0] = -1;
    st.sleep_mode = 0;
    cpu.mmu_enabled = 0;
}

void sh3_reset(sh3_core& cpu)
{
    sh3_reset_common(cpu);
    // Comes after the common reset, which zeroes the whole timer unit; tstr stays 0.
    for (int n = 0; n < 3; n++)
        cpu.tmu.tcor[n] = cpu.tmu.tcnt[n] = 0xFFFFFFFF;
}
