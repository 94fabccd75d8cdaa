#include "sh3/sh3_execute.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "core/execute_state.h"
#include "sh3/sh3_decode.h"
#include "sh3/sh3_fpu.h"
#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_integer.h"
#include "sh3/sh3_ops_transfer.h"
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

// The exception a callback of native code caught, until the run loop throws
// it again. Not thread_local: a thread's first use of one with a destructor
// allocates, and this is for when memory has run out. The CPUs run on one
// thread.
std::exception_ptr native_fault;

[[noreturn, gnu::noinline]] void rethrow_native_fault(sh3_core& cpu)
{
    cpu.native_fault = 0;
    std::rethrow_exception(std::exchange(native_fault, nullptr));
}

// The run loop asks the hook once per address and call for addresses it has
// no code for (sh3_core::known_misses): its answers only change between
// calls, when translations are installed, so asking again would only cost
// the call, which is most of an interpreted instruction's time in a loop that
// is not translated (yet). Tagging the entries with the call's number keeps
// a call from having to clear them first: the board makes thousands of
// short calls a frame.

// The cycles that slice cuts took back from the current slice so far
// (execute_state::cycles_stolen): run by nobody, so the work counters leave
// them out, whichever code was running when the slice was cut.
int32_t cycles_cut(const sh3_core& cpu) { return cpu.exec ? cpu.exec->cycles_stolen : 0; }

// The loop body; `debugging` adds the trace hooks and the stopped flag,
// which this system never sets, so the usual loop does not test them per
// instruction; `hooked` adds the lookup hook, so the interpreter alone does
// not test for one either. `native_cut` gathers the cycles cut while native
// code ran.
template <bool debugging, bool hooked>
void run_slice(sh3_core& cpu, S_& s, int64_t& native_cut)
{
    uint64_t call_tag = 0;
    if constexpr (hooked) {
        if (++cpu.lookup_call == 0) {  // wrapped: entries of the call numbered 1 long ago must not count
            std::fill(std::begin(cpu.known_misses), std::end(cpu.known_misses), 0);
            cpu.lookup_call = 1;
        }
        call_tag = uint64_t{cpu.lookup_call} << 32;
    }
    // Set and removed only between calls.
    const sh3_lookup_hook lookup = cpu.lookup_hook;
    void* const lookup_context = cpu.lookup_context;
    uint64_t* const known_misses = cpu.known_misses;
    do {
        if constexpr (debugging) {
            if (cpu.stopped)
                return;
        }
        if (hooked && lookup && s.m_delay == 0 && !(debugging && cpu.trace_hooks[1])) {
            uint64_t& slot = known_misses[(s.pc >> 1) % SH3_KNOWN_MISS_SLOTS];
            if (slot != (call_tag | s.pc)) {
                int32_t label = 0;
                if (sh3_native_entry entry = lookup(lookup_context, s.pc, &label, &s)) {
                    cpu.native_entries += 1;
                    const int32_t before = s.icount;
                    const int32_t cut_before = cycles_cut(cpu);
                    entry(&cpu, &s, label);
                    const int64_t cut = int64_t{cycles_cut(cpu)} - cut_before;
                    native_cut += cut;
                    cpu.native_cycles += static_cast<uint64_t>(int64_t{before} - s.icount - cut);
                    if (cpu.native_fault) [[unlikely]]
                        rethrow_native_fault(cpu);
                    continue;
                }
                slot = call_tag | s.pc;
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

void sh3_native_fault(sh3_core& cpu) noexcept
{
    if (!cpu.native_fault) {
        native_fault = std::current_exception();
        cpu.native_fault = 1;
    }
    cpu.state->icount = 0;
}

void sh3_execute(sh3_core& cpu)
{
    S_& s = *cpu.state;
    if (s.m_cpu_off) {
        s.icount = 0;
        return;
    }
    const int32_t cut_before = cycles_cut(cpu);
    int64_t native_cut = 0;
    if (cpu.stopped || cpu.trace_hooks[0] || cpu.trace_hooks[1])
        run_slice<true, true>(cpu, s, native_cut);
    else if (cpu.lookup_hook)
        run_slice<false, true>(cpu, s, native_cut);
    else
        run_slice<false, false>(cpu, s, native_cut);
    // The interpreted instructions counted the rest of the cuts; taken off
    // once here rather than per instruction.
    cpu.interp_cycles -= static_cast<uint64_t>(int64_t{cycles_cut(cpu)} - cut_before - native_cut);
}
