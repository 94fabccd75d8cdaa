#include "sh3/sh3_execute.h"

#include <algorithm>
#include <iterator>

#include "sh3/sh3_decode.h"
#include "sh3/sh3_fpu.h"
#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_integer.h"
#include "sh3/sh3_ops_system.h"

namespace {

using H = sh3_handler;
using namespace sh3_op;

// One switch over the decoded handler, a case per handler of the list; the
// integer and system handlers are inlined into it.
// clang-format off
#define SH3_HANDLER_CASE(name) \
    case H::name: name(cpu, opcode); break;
// clang-format on
#define SH3_HANDLER_WITHOUT_EFFECT(name) \
    case H::name: break;
[[gnu::always_inline]] inline void dispatch(sh3_core& cpu, uint32_t opcode)
{
    switch (sh3_decode(static_cast<uint16_t>(opcode))) {
        SH3_HANDLERS(SH3_HANDLER_CASE, SH3_HANDLER_WITHOUT_EFFECT)
    default: __builtin_unreachable();  // the decode table holds handler indices only
    }
}
#undef SH3_HANDLER_CASE
#undef SH3_HANDLER_WITHOUT_EFFECT

}  // namespace

void sh3_execute_one(sh3_core& cpu, uint16_t opcode) { dispatch(cpu, opcode); }

namespace {

// Addresses the lookup hook had no native code for, remembered for the rest
// of the slice (direct-mapped by halfword): the hook's answers only change
// between slices, when translations are installed, so asking again would
// only cost the call, which is most of an interpreted instruction's time in
// a loop that is not translated (yet). The empty value 1 is odd, and the
// hook has no code at odd addresses.
constexpr uint32_t KNOWN_MISS_SLOTS = 1024;

// The loop body; `debugging` adds the trace hooks and the stopped flag,
// which this system never sets, so the usual loop does not test them per
// instruction; `hooked` adds the lookup hook, so the interpreter alone does
// not test for one either.
template <bool debugging, bool hooked>
void run_slice(sh3_core& cpu, S_& s)
{
    uint32_t known_miss[KNOWN_MISS_SLOTS];
    if constexpr (hooked)
        std::fill(std::begin(known_miss), std::end(known_miss), 1u);
    do {
        if constexpr (debugging) {
            if (cpu.stopped)
                return;
        }
        if (hooked && cpu.lookup_hook && s.m_delay == 0 && !(debugging && cpu.trace_hooks[1])) {
            uint32_t& slot = known_miss[(s.pc >> 1) % KNOWN_MISS_SLOTS];
            if (slot != s.pc) {
                int32_t label = 0;
                if (sh3_native_entry entry = cpu.lookup_hook(cpu.lookup_context, s.pc, &label, &s)) {
                    cpu.native_entries += 1;
                    const int32_t before = s.icount;
                    entry(&cpu, &s, label);
                    cpu.native_cycles += static_cast<uint64_t>(static_cast<int64_t>(before) - s.icount);
                    continue;
                }
                slot = s.pc;
            }
        }
        cpu.interp_insns += 1;
        const int32_t before = s.icount;
        s.m_ppc = s.pc & SH3_AREA_MASK;
        if constexpr (debugging) {
            if (cpu.trace_hooks[0])
                cpu.trace_hooks[0](cpu, s.pc);
            if (cpu.trace_hooks[1])
                cpu.trace_hooks[1](cpu, s.m_ppc);
        }
        const uint16_t opcode = sh3_fetch(cpu, s.pc);
        if (s.m_delay) {
            s.pc = s.m_delay;  // the slot instruction runs with pc at the target
            s.m_delay = 0;
        } else {
            s.pc += 2;
        }
        dispatch(cpu, opcode);
        if (s.m_test_irq && s.m_delay == 0)
            sh3_take_interrupt(cpu);
        s.icount -= 1;
        cpu.interp_cycles += static_cast<uint64_t>(static_cast<int64_t>(before) - s.icount);
    } while (s.icount > 0);
}

}  // namespace

void sh3_execute(sh3_core& cpu)
{
    S_& s = *cpu.state;
    if (s.m_cpu_off) {
        s.icount = 0;
        return;
    }
    if (cpu.stopped || cpu.trace_hooks[0] || cpu.trace_hooks[1])
        run_slice<true, true>(cpu, s);
    else if (cpu.lookup_hook)
        run_slice<false, true>(cpu, s);
    else
        run_slice<false, false>(cpu, s);
}
