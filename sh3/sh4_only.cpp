// Routines of the SH-4 variant that share the CPU object. This board runs
// the SH-3 type, where they either do nothing (the calendar tick) or mark a
// path the program never takes; the SH-4 register map behind them is not
// modelled.
#include "core/fatal.h"
#include "sh3/sh3_core.h"

namespace {

void require_sh4(const sh3_core& cpu, const char* message)
{
    if (cpu.m_cpu_type != CPU_TYPE_SH4)
        core_fatal(message);
}

}  // namespace

void sh4_refresh_timer_recompute(sh3_core& cpu)
{
    require_sh4(cpu, "sh4_refresh_timer_recompute uses m_m[] with SH3\n");
}

void sh4_refresh_timer_callback(void* user, int32_t /*param*/)
{
    require_sh4(*static_cast<sh3_core*>(user), "sh4_refresh_timer_callback uses m_m[] with SH3\n");
}

void increment_rtc_time(sh3_core& cpu) { require_sh4(cpu, "increment_rtc_time uses m_m[] with SH3\n"); }

void sh4_rtc_timer_callback(void* user, int32_t /*param*/)
{
    sh3_core& cpu = *static_cast<sh3_core*>(user);
    if (cpu.m_cpu_type == CPU_TYPE_SH3)
        return;
    timer_adjust(cpu.timers[SH3_TIMER_CALENDAR], sh3_calendar_tick, 0, never_time);
}

void sh4_set_frt_input(sh3_core& cpu, int32_t state)
{
    require_sh4(cpu, "sh4_set_frt_input uses m_m[] with SH3\n");
    cpu.state->m_frt_input = state;
}

void sh4_set_irln_input(sh3_core& cpu, int32_t value)
{
    cpu.irl_level = value;
    sh4_set_irq_line(cpu, 4, 1);
    sh4_set_irq_line(cpu, 4, 0);
}

void sh4_dma_ddt(sh3_core& cpu) { require_sh4(cpu, "sh4_dma_ddt uses m_m[] with SH3\n"); }
