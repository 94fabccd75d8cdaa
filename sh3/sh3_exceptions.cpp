// Exception sources, the interrupt lines, the choice of the source to take
// and the entry into its handler.
#include <cstring>

#include "core/execute_state.h"
#include "core/fatal.h"
#include "sh3/sh3_sources.h"

namespace {

// Marks a source without an INTEVT2 code; dispatching such a source is a fatal error.
constexpr int32_t N = SH3_NO_INTEVT2;

sh3_source_info level_input(int s)
{
    // Source 24 gets code 0x200 and level 15, and each later source 0x20 more and one level less,
    // down to 0x3C0 and level 1 for source 38.
    const int32_t code = 0x200 + (s - 24) * 0x20;
    return {0, 13, uint8_t(39 - s), code, code};
}

}  // namespace

// clang-format off
const sh3_source_info sh3_sources[SH3_SOURCE_COUNT] = {
    {3, 14, 0, 0x000, 0x000}, {3, 13, 0, 0x020, 0x020}, {3, 14, 0, N, 0x000},
    {3, 12, 0, N, 0x140},     {3, 11, 0, N, 0x140},
    // 5-12
    {2, 15, 0, N, 0x1E0}, {2, 14, 0, N, 0x0E0}, {2, 13, 0, N, 0x040}, {2, 12, 0, N, 0x0A0},
    {2, 11, 0, N, 0x180}, {2, 11, 0, N, 0x1A0}, {2, 11, 0, N, 0x800}, {2, 11, 0, N, 0x820},
    // 13-20
    {2, 10, 0, N, 0x0E0}, {2, 10, 0, N, 0x100}, {2, 9, 0, N, 0x040}, {2, 9, 0, N, 0x060},
    {2, 8, 0, N, 0x0A0}, {2, 8, 0, N, 0x0C0}, {2, 7, 0, N, 0x120}, {2, 6, 0, N, 0x080},
    // 21, 22
    {2, 11, 0, 0x160, 0x160}, {2, 5, 0, N, 0x1E0},
    // 23: NMI
    {1, 15, 16, 0x1C0, 0x1C0},
    // 24-38: encoded level inputs
    level_input(24), level_input(25), level_input(26), level_input(27), level_input(28),
    level_input(29), level_input(30), level_input(31), level_input(32), level_input(33),
    level_input(34), level_input(35), level_input(36), level_input(37), level_input(38),
    // 39-42: IRQ0-IRQ3
    {0, 13, 13, 0x600, 0x240}, {0, 13, 10, 0x620, 0x2A0}, {0, 13, 7, 0x640, 0x300}, {0, 13, 4, 0x660, 0x360},
    // 43, 44
    {0, 13, 0, N, 0x600}, {0, 13, 0, N, 0x620},
    // 45-48: DMTE0-DMTE3
    {0, 13, 0, 0x800, 0x640}, {0, 13, 0, 0x820, 0x660}, {0, 13, 0, 0x840, 0x680}, {0, 13, 0, 0x860, 0x6A0},
    // 49-55
    {0, 13, 0, N, 0x780}, {0, 13, 0, N, 0x7A0}, {0, 13, 0, N, 0x7C0}, {0, 13, 0, N, 0x7E0},
    {0, 13, 0, N, 0x6C0}, {0, 13, 0, N, 0xB00}, {0, 13, 0, N, 0xB80},
    // 56-58: TUNI0-TUNI2; 59-62 take their level from IPRA as well
    {0, 13, 0, 0x400, 0x400}, {0, 13, 0, 0x420, 0x420}, {0, 13, 0, 0x440, 0x440}, {0, 13, 0, 0x460, 0x460},
    {0, 13, 0, N, 0x480}, {0, 13, 0, N, 0x4A0}, {0, 13, 0, N, 0x4C0},
    // 63-73
    {0, 13, 0, N, 0x4E0}, {0, 13, 0, N, 0x500}, {0, 13, 0, N, 0x520}, {0, 13, 0, N, 0x540},
    {0, 13, 0, N, 0x700}, {0, 13, 0, N, 0x720}, {0, 13, 0, N, 0x740}, {0, 13, 0, N, 0x760},
    {0, 13, 0, N, 0x560}, {0, 13, 0, N, 0x580}, {0, 13, 0, N, 0x5A0},
};
// clang-format on

int32_t sh3_default_priority(int source)
{
    const sh3_source_info& info = sh3_sources[source];
    // Packs the fields so that one integer comparison ranks sources by class, then order, then
    // level. The low byte makes the lower source number win a tie, so no two defaults are equal.
    // NMI, source 23, gives 0x010F10E8 and IRQ0, source 39, gives 0x000D0DD8.
    return int32_t(uint32_t(info.exception_class) << 24 | uint32_t(info.order) << 16 | uint32_t(info.level) << 8
                   | uint32_t(255 - source));
}

void sh3_default_priorities(sh3_core& cpu)
{
    for (int s = 0; s < SH3_SOURCE_COUNT; s++)
        cpu.priority[s] = sh3_default_priority(s);
}

namespace {

uint32_t imask(const sh3_core& cpu) { return (cpu.state->sr >> 4) & 15; }

// Sets m_test_irq when some pending source's level is above IMASK.
void scan_for_takeable(sh3_core& cpu)
{
    for (int s = 0; s < SH3_SOURCE_COUNT; s++) {
        // A level equal to IMASK is still masked. One match is enough, since sh3_take_interrupt
        // makes the actual choice.
        if (cpu.pending[s] && uint32_t(sh3_source_level(cpu, s)) > imask(cpu)) {
            cpu.state->m_test_irq = 1;
            return;
        }
    }
}

}  // namespace

// Recomputes m_test_irq, which the run loop tests after an interpreted instruction. It is cleared
// first so that it also drops when the last takeable source goes away.
void sh3_irq_recheck(sh3_core& cpu)
{
    S_& st = *cpu.state;
    st.m_test_irq = 0;
    if (st.m_pending_irq == 0)
        return;
    // BL holds back everything unless an NMI is pending.
    if ((st.sr & SH3_SR_BL) && !cpu.pending[SH3_SOURCE_NMI])
        return;
    scan_for_takeable(cpu);
}

void sh3_source_raise(sh3_core& cpu, int source)
{
    // A source that is already pending must not be counted again, or one withdrawal would leave
    // m_pending_irq above zero with nothing pending.
    if (cpu.pending[source])
        return;
    cpu.pending[source] = 1;
    cpu.state->m_pending_irq++;
    sh3_irq_recheck(cpu);
}

void sh3_source_withdraw(sh3_core& cpu, int source)
{
    // Withdrawing a source that is not pending is harmless; without this test the count would fall
    // too low.
    if (!cpu.pending[source])
        return;
    cpu.pending[source] = 0;
    cpu.state->m_pending_irq--;
    sh3_irq_recheck(cpu);
}

void sh3_exception_request(sh3_core& cpu, int32_t source)
{
    cpu.pending[source] = 1;
    cpu.state->m_pending_irq++;
    sh3_irq_recheck(cpu);
}

void sh3_exception_set(sh3_core& cpu, int32_t source) { sh3_source_raise(cpu, source); }

void sh3_exception_clear(sh3_core& cpu, int32_t source) { sh3_source_withdraw(cpu, source); }

void sh4_set_irq_line(sh3_core& cpu, int32_t line, int32_t state)
{
    if (line == SH3_LINE_NMI)
        core_fatal("SH3 NMI Unimplemented\n");
    // The SH-3 has IRQ0-IRQ3 only.
    if (line < 0 || line > 3)
        return;
    // Only a change of the line has an effect, so a device may repeat the same state.
    if (cpu.line_state[line] == state)
        return;
    cpu.line_state[line] = int8_t(state);
    // The request follows the line: releasing it before the interrupt is taken withdraws the
    // request.
    if (state)
        sh3_source_raise(cpu, SH3_SOURCE_IRQ0 + line);
    else
        sh3_source_withdraw(cpu, SH3_SOURCE_IRQ0 + line);
}

// Picks the pending source with the highest priority, without looking at IMASK or BL;
// sh3_exception_dispatch checks those. exception_taken is reset first and set only by
// sh3_exception_enter, so it tells whether a handler was entered.
void sh3_take_interrupt(sh3_core& cpu)
{
    cpu.exception_taken = 0;
    int chosen = -1;
    // Default priorities are never negative, so any pending source beats this start value.
    int32_t best = -1;
    for (int s = 0; s < SH3_SOURCE_COUNT; s++) {
        if (cpu.pending[s] && cpu.priority[s] > best) {
            best = cpu.priority[s];
            chosen = s;
        }
    }
    if (chosen >= 0)
        sh3_exception_dispatch(cpu, "tavu_sh4_execute", chosen);
}

void sh3_exception_dispatch(sh3_core& cpu, const char* /*tag*/, int32_t source)
{
    if (source <= SH3_SOURCE_NMI)
        return;
    const uint32_t level = uint32_t(sh3_source_level(cpu, source));
    // Needed although m_test_irq was set: that flag says some source is takeable, not that the
    // chosen one is.
    if ((cpu.state->sr & SH3_SR_BL) || imask(cpu) >= level)
        return;

    const bool irq = source >= SH3_SOURCE_IRQ0 && source < SH3_SOURCE_IRQ0 + 4;
    exec_acknowledge_line(*cpu.exec, irq ? source - SH3_SOURCE_IRQ0 : 4);

    const int32_t code = sh3_sources[source].intevt2;
    if (code == SH3_NO_INTEVT2)
        core_fatal_int("sh3_intevt2_exception_codes unpopulated for exception %02x\n", &source);
    cpu.lower[0] = uint32_t(code);                                                                // INTEVT2
    // The sum wraps in 32 bits to 0x2FD4, so the index counts long words from 0xFFFFD000 and comes
    // to 0xBF5.
    cpu.upper[(0xFFFFFFD4u + 0x3000u) >> 2] = uint32_t(sh3_sources[source].expevt);               // EXPEVT
    // Codes from 0x600 up are replaced by one derived from the level: level 13 gives (31 - 13) *
    // 32 = 0x240. Lower codes, such as 0x400, are stored as they are.
    cpu.upper[(0xFFFFFFD8u + 0x3000u) >> 2] = code < 0x600 ? uint32_t(code) : (31 - level) * 32;  // INTEVT
    sh3_exception_enter(cpu, source, 0x600);
}

void sh3_exception_acknowledged(sh3_core& cpu, int32_t source)
{
    // NMI and the DMA end interrupts stop pending once taken. Other sources stay pending until
    // withdrawn, so an IRQ line still held can interrupt again after the handler unmasks it.
    const bool cleared_by_taking =
        source == SH3_SOURCE_NMI || (source >= SH3_SOURCE_DMTE0 && source < SH3_SOURCE_DMTE0 + 4);
    if (cleared_by_taking)
        sh3_source_withdraw(cpu, source);
}

// Saves PC, SR and R15, switches to register bank 1 and continues at VBR plus the offset. The
// acknowledgement comes first because it may recompute m_test_irq under the old SR; the flag is
// settled again below.
void sh3_exception_enter(sh3_core& cpu, int32_t source, uint32_t vector_offset)
{
    sh3_exception_acknowledged(cpu, source);
    S_& st = *cpu.state;
    const uint32_t old_sr = st.sr;
    st.m_spc = st.pc;
    st.m_ssr = old_sr;
    st.m_sgr = st.r[15];
    st.sr |= SH3_SR_MD;
    if (cpu.bank_copy & 1)
        std::memcpy(st.m_rbnk[(old_sr & SH3_SR_RB) ? 1 : 0], st.r, sizeof st.m_rbnk[0]);
    // With RB clear, the live registers belong to bank 0: they are stored there and bank 1 is
    // loaded. With RB already set, bank 1 is live and a swap would overwrite it with stale values.
    if (!(old_sr & SH3_SR_RB)) {
        std::memcpy(st.m_rbnk[0], st.r, sizeof st.m_rbnk[0]);
        std::memcpy(st.r, st.m_rbnk[1], sizeof st.m_rbnk[1]);
    }
    // Built from the old SR, so IMASK keeps its value; BL is what now holds off further
    // interrupts.
    st.sr = old_sr | SH3_SR_MD | SH3_SR_RB | SH3_SR_BL;
    st.m_test_irq = 0;
    // The same exception to BL as in sh3_irq_recheck: only a pending NMI makes the scan
    // worthwhile.
    if (st.m_pending_irq && cpu.pending[SH3_SOURCE_NMI])
        scan_for_takeable(cpu);
    st.pc = st.vbr + vector_offset;
    cpu.exception_taken = 1;
    if (st.sleep_mode == 1)
        st.sleep_mode = 2;
}
