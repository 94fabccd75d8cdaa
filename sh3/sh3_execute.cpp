#include "sh3/sh3_execute.h"

#include "sh3/sh3_decode.h"
#include "sh3/sh3_fpu.h"
#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_integer.h"
#include "sh3/sh3_ops_system.h"

namespace {

using H = sh3_handler;
using namespace sh3_op;

// One switch over the decoded handler; the integer and system handlers are
// inlined into it.
[[gnu::always_inline]] inline void dispatch(sh3_core& cpu, uint32_t opcode) {
    switch (sh3_decode(static_cast<uint16_t>(opcode))) {
    case H::ADD: ADD(cpu, opcode); break;
    case H::ADDC: ADDC(cpu, opcode); break;
    case H::ADDI: ADDI(cpu, opcode); break;
    case H::ADDV: ADDV(cpu, opcode); break;
    case H::AND: AND(cpu, opcode); break;
    case H::ANDI: ANDI(cpu, opcode); break;
    case H::ANDM: ANDM(cpu, opcode); break;
    case H::BF: BF(cpu, opcode); break;
    case H::BFS: BFS(cpu, opcode); break;
    case H::BRA: BRA(cpu, opcode); break;
    case H::BRAF: BRAF(cpu, opcode); break;
    case H::BSR: BSR(cpu, opcode); break;
    case H::BSRF: BSRF(cpu, opcode); break;
    case H::BT: BT(cpu, opcode); break;
    case H::BTS: BTS(cpu, opcode); break;
    case H::CLRMAC: CLRMAC(cpu, opcode); break;
    case H::CLRS: CLRS(cpu, opcode); break;
    case H::CLRT: CLRT(cpu, opcode); break;
    case H::CMPEQ: CMPEQ(cpu, opcode); break;
    case H::CMPGE: CMPGE(cpu, opcode); break;
    case H::CMPGT: CMPGT(cpu, opcode); break;
    case H::CMPHI: CMPHI(cpu, opcode); break;
    case H::CMPHS: CMPHS(cpu, opcode); break;
    case H::CMPIM: CMPIM(cpu, opcode); break;
    case H::CMPPL: CMPPL(cpu, opcode); break;
    case H::CMPPZ: CMPPZ(cpu, opcode); break;
    case H::CMPSTR: CMPSTR(cpu, opcode); break;
    case H::DIV0S: DIV0S(cpu, opcode); break;
    case H::DIV0U: DIV0U(cpu, opcode); break;
    case H::DIV1: DIV1(cpu, opcode); break;
    case H::DMULS: DMULS(cpu, opcode); break;
    case H::DMULU: DMULU(cpu, opcode); break;
    case H::DT: DT(cpu, opcode); break;
    case H::EXTSB: EXTSB(cpu, opcode); break;
    case H::EXTSW: EXTSW(cpu, opcode); break;
    case H::EXTUB: EXTUB(cpu, opcode); break;
    case H::EXTUW: EXTUW(cpu, opcode); break;
    case H::FABS: FABS(cpu, opcode); break;
    case H::FADD: FADD(cpu, opcode); break;
    case H::FCMP_EQ: FCMP_EQ(cpu, opcode); break;
    case H::FCMP_GT: FCMP_GT(cpu, opcode); break;
    case H::FCNVDS: FCNVDS(cpu, opcode); break;
    case H::FCNVSD: FCNVSD(cpu, opcode); break;
    case H::FDIV: FDIV(cpu, opcode); break;
    case H::FIPR: FIPR(cpu, opcode); break;
    case H::FLDI0: FLDI0(cpu, opcode); break;
    case H::FLDI1: FLDI1(cpu, opcode); break;
    case H::FLDS: FLDS(cpu, opcode); break;
    case H::FLOAT: FLOAT(cpu, opcode); break;
    case H::FMAC: FMAC(cpu, opcode); break;
    case H::FMOVFR: FMOVFR(cpu, opcode); break;
    case H::FMOVFRMDR: FMOVFRMDR(cpu, opcode); break;
    case H::FMOVFRMR: FMOVFRMR(cpu, opcode); break;
    case H::FMOVFRS0: FMOVFRS0(cpu, opcode); break;
    case H::FMOVMRFR: FMOVMRFR(cpu, opcode); break;
    case H::FMOVMRIFR: FMOVMRIFR(cpu, opcode); break;
    case H::FMOVS0FR: FMOVS0FR(cpu, opcode); break;
    case H::FMUL: FMUL(cpu, opcode); break;
    case H::FNEG: FNEG(cpu, opcode); break;
    case H::FRCHG: FRCHG(cpu, opcode); break;
    case H::FSCHG: FSCHG(cpu, opcode); break;
    case H::FSQRT: FSQRT(cpu, opcode); break;
    case H::FSRRA: FSRRA(cpu, opcode); break;
    case H::FSSCA: FSSCA(cpu, opcode); break;
    case H::FSTS: FSTS(cpu, opcode); break;
    case H::FSUB: FSUB(cpu, opcode); break;
    case H::FTRC: FTRC(cpu, opcode); break;
    case H::FTRV: FTRV(cpu, opcode); break;
    case H::JMP: JMP(cpu, opcode); break;
    case H::JSR: JSR(cpu, opcode); break;
    case H::LDCDBR: LDCDBR(cpu, opcode); break;
    case H::LDCGBR: LDCGBR(cpu, opcode); break;
    case H::LDCMDBR: LDCMDBR(cpu, opcode); break;
    case H::LDCMGBR: LDCMGBR(cpu, opcode); break;
    case H::LDCMRBANK: LDCMRBANK(cpu, opcode); break;
    case H::LDCMSPC: LDCMSPC(cpu, opcode); break;
    case H::LDCMSR: LDCMSR(cpu, opcode); break;
    case H::LDCMSSR: LDCMSSR(cpu, opcode); break;
    case H::LDCMVBR: LDCMVBR(cpu, opcode); break;
    case H::LDCRBANK: LDCRBANK(cpu, opcode); break;
    case H::LDCSPC: LDCSPC(cpu, opcode); break;
    case H::LDCSR: LDCSR(cpu, opcode); break;
    case H::LDCSSR: LDCSSR(cpu, opcode); break;
    case H::LDCVBR: LDCVBR(cpu, opcode); break;
    case H::LDSFPSCR: LDSFPSCR(cpu, opcode); break;
    case H::LDSFPUL: LDSFPUL(cpu, opcode); break;
    case H::LDSMACH: LDSMACH(cpu, opcode); break;
    case H::LDSMACL: LDSMACL(cpu, opcode); break;
    case H::LDSMFPSCR: LDSMFPSCR(cpu, opcode); break;
    case H::LDSMFPUL: LDSMFPUL(cpu, opcode); break;
    case H::LDSMMACH: LDSMMACH(cpu, opcode); break;
    case H::LDSMMACL: LDSMMACL(cpu, opcode); break;
    case H::LDSMPR: LDSMPR(cpu, opcode); break;
    case H::LDSPR: LDSPR(cpu, opcode); break;
    case H::LDTLB: LDTLB(cpu, opcode); break;
    case H::MAC_L: MAC_L(cpu, opcode); break;
    case H::MAC_W: MAC_W(cpu, opcode); break;
    case H::MOV: MOV(cpu, opcode); break;
    case H::MOVA: MOVA(cpu, opcode); break;
    case H::MOVBL: MOVBL(cpu, opcode); break;
    case H::MOVBL0: MOVBL0(cpu, opcode); break;
    case H::MOVBL4: MOVBL4(cpu, opcode); break;
    case H::MOVBLG: MOVBLG(cpu, opcode); break;
    case H::MOVBM: MOVBM(cpu, opcode); break;
    case H::MOVBP: MOVBP(cpu, opcode); break;
    case H::MOVBS: MOVBS(cpu, opcode); break;
    case H::MOVBS0: MOVBS0(cpu, opcode); break;
    case H::MOVBS4: MOVBS4(cpu, opcode); break;
    case H::MOVBSG: MOVBSG(cpu, opcode); break;
    case H::MOVCAL: MOVCAL(cpu, opcode); break;
    case H::MOVI: MOVI(cpu, opcode); break;
    case H::MOVLI: MOVLI(cpu, opcode); break;
    case H::MOVLL: MOVLL(cpu, opcode); break;
    case H::MOVLL0: MOVLL0(cpu, opcode); break;
    case H::MOVLL4: MOVLL4(cpu, opcode); break;
    case H::MOVLLG: MOVLLG(cpu, opcode); break;
    case H::MOVLM: MOVLM(cpu, opcode); break;
    case H::MOVLP: MOVLP(cpu, opcode); break;
    case H::MOVLS: MOVLS(cpu, opcode); break;
    case H::MOVLS0: MOVLS0(cpu, opcode); break;
    case H::MOVLS4: MOVLS4(cpu, opcode); break;
    case H::MOVLSG: MOVLSG(cpu, opcode); break;
    case H::MOVT: MOVT(cpu, opcode); break;
    case H::MOVWI: MOVWI(cpu, opcode); break;
    case H::MOVWL: MOVWL(cpu, opcode); break;
    case H::MOVWL0: MOVWL0(cpu, opcode); break;
    case H::MOVWL4: MOVWL4(cpu, opcode); break;
    case H::MOVWLG: MOVWLG(cpu, opcode); break;
    case H::MOVWM: MOVWM(cpu, opcode); break;
    case H::MOVWP: MOVWP(cpu, opcode); break;
    case H::MOVWS: MOVWS(cpu, opcode); break;
    case H::MOVWS0: MOVWS0(cpu, opcode); break;
    case H::MOVWS4: MOVWS4(cpu, opcode); break;
    case H::MOVWSG: MOVWSG(cpu, opcode); break;
    case H::MULL: MULL(cpu, opcode); break;
    case H::MULS: MULS(cpu, opcode); break;
    case H::MULU: MULU(cpu, opcode); break;
    case H::NEG: NEG(cpu, opcode); break;
    case H::NEGC: NEGC(cpu, opcode); break;
    case H::NOP: NOP(cpu, opcode); break;
    case H::NOT: NOT(cpu, opcode); break;
    case H::OR: OR(cpu, opcode); break;
    case H::ORI: ORI(cpu, opcode); break;
    case H::ORM: ORM(cpu, opcode); break;
    case H::PREFM: PREFM(cpu, opcode); break;
    case H::ROTCL: ROTCL(cpu, opcode); break;
    case H::ROTCR: ROTCR(cpu, opcode); break;
    case H::ROTL: ROTL(cpu, opcode); break;
    case H::ROTR: ROTR(cpu, opcode); break;
    case H::RTE: RTE(cpu, opcode); break;
    case H::RTS: RTS(cpu, opcode); break;
    case H::SETS: SETS(cpu, opcode); break;
    case H::SETT: SETT(cpu, opcode); break;
    case H::SHAD: SHAD(cpu, opcode); break;
    case H::SHAL: SHAL(cpu, opcode); break;
    case H::SHAR: SHAR(cpu, opcode); break;
    case H::SHLD: SHLD(cpu, opcode); break;
    case H::SHLL: SHLL(cpu, opcode); break;
    case H::SHLL16: SHLL16(cpu, opcode); break;
    case H::SHLL2: SHLL2(cpu, opcode); break;
    case H::SHLL8: SHLL8(cpu, opcode); break;
    case H::SHLR: SHLR(cpu, opcode); break;
    case H::SHLR16: SHLR16(cpu, opcode); break;
    case H::SHLR2: SHLR2(cpu, opcode); break;
    case H::SHLR8: SHLR8(cpu, opcode); break;
    case H::SLEEP: SLEEP(cpu, opcode); break;
    case H::STCDBR: STCDBR(cpu, opcode); break;
    case H::STCGBR: STCGBR(cpu, opcode); break;
    case H::STCMDBR: STCMDBR(cpu, opcode); break;
    case H::STCMGBR: STCMGBR(cpu, opcode); break;
    case H::STCMRBANK: STCMRBANK(cpu, opcode); break;
    case H::STCMSGR: STCMSGR(cpu, opcode); break;
    case H::STCMSPC: STCMSPC(cpu, opcode); break;
    case H::STCMSR: STCMSR(cpu, opcode); break;
    case H::STCMSSR: STCMSSR(cpu, opcode); break;
    case H::STCMVBR: STCMVBR(cpu, opcode); break;
    case H::STCRBANK: STCRBANK(cpu, opcode); break;
    case H::STCSGR: STCSGR(cpu, opcode); break;
    case H::STCSPC: STCSPC(cpu, opcode); break;
    case H::STCSR: STCSR(cpu, opcode); break;
    case H::STCSSR: STCSSR(cpu, opcode); break;
    case H::STCVBR: STCVBR(cpu, opcode); break;
    case H::STSFPSCR: STSFPSCR(cpu, opcode); break;
    case H::STSFPUL: STSFPUL(cpu, opcode); break;
    case H::STSMACH: STSMACH(cpu, opcode); break;
    case H::STSMACL: STSMACL(cpu, opcode); break;
    case H::STSMFPSCR: STSMFPSCR(cpu, opcode); break;
    case H::STSMFPUL: STSMFPUL(cpu, opcode); break;
    case H::STSMMACH: STSMMACH(cpu, opcode); break;
    case H::STSMMACL: STSMMACL(cpu, opcode); break;
    case H::STSMPR: STSMPR(cpu, opcode); break;
    case H::STSPR: STSPR(cpu, opcode); break;
    case H::SUB: SUB(cpu, opcode); break;
    case H::SUBC: SUBC(cpu, opcode); break;
    case H::SUBV: SUBV(cpu, opcode); break;
    case H::SWAPB: SWAPB(cpu, opcode); break;
    case H::SWAPW: SWAPW(cpu, opcode); break;
    case H::TAS: TAS(cpu, opcode); break;
    case H::TRAPA: TRAPA(cpu, opcode); break;
    case H::TST: TST(cpu, opcode); break;
    case H::TSTI: TSTI(cpu, opcode); break;
    case H::TSTM: TSTM(cpu, opcode); break;
    case H::XOR: XOR(cpu, opcode); break;
    case H::XORI: XORI(cpu, opcode); break;
    case H::XORM: XORM(cpu, opcode); break;
    case H::XTRCT: XTRCT(cpu, opcode); break;
    case H::ILLEGAL:  // undefined encodings: no effect beyond the base cycle
    case H::TODO:
    case H::dbreak:
        break;
    }
}

}  // namespace

void sh3_execute_one(sh3_core& cpu, uint16_t opcode) { dispatch(cpu, opcode); }

namespace {

// The loop body; `debugging` adds the trace hooks and the stopped flag,
// which this system never sets, so the usual loop does not test them per
// instruction.
template <bool debugging>
void run_slice(sh3_core& cpu, S_& s) {
    do {
        if constexpr (debugging) {
            if (cpu.stopped) return;
        }
        if (cpu.lookup_hook && s.m_delay == 0 && !(debugging && cpu.trace_hooks[1])) {
            int32_t label = 0;
            if (sh3_native_entry entry = cpu.lookup_hook(cpu.lookup_context, s.pc, &label, &s)) {
                cpu.native_entries += 1;
                const int32_t before = s.icount;
                entry(&cpu, &s, label);
                cpu.native_cycles += static_cast<uint64_t>(static_cast<int64_t>(before) - s.icount);
                continue;
            }
        }
        cpu.interp_insns += 1;
        const int32_t before = s.icount;
        s.m_ppc = s.pc & SH3_AREA_MASK;
        if constexpr (debugging) {
            if (cpu.trace_hooks[0]) cpu.trace_hooks[0](cpu, s.pc);
            if (cpu.trace_hooks[1]) cpu.trace_hooks[1](cpu, s.m_ppc);
        }
        const uint16_t opcode = sh3_fetch(cpu, s.pc);
        if (s.m_delay) {
            s.pc = s.m_delay;  // the slot instruction runs with pc at the target
            s.m_delay = 0;
        } else {
            s.pc += 2;
        }
        dispatch(cpu, opcode);
        if (s.m_test_irq && s.m_delay == 0) sh3_take_interrupt(cpu);
        s.icount -= 1;
        cpu.interp_cycles += static_cast<uint64_t>(static_cast<int64_t>(before) - s.icount);
    } while (s.icount > 0);
}

}  // namespace

void sh3_execute(sh3_core& cpu) {
    S_& s = *cpu.state;
    if (s.m_cpu_off) {
        s.icount = 0;
        return;
    }
    if (cpu.stopped || cpu.trace_hooks[0] || cpu.trace_hooks[1])
        run_slice<true>(cpu, s);
    else
        run_slice<false>(cpu, s);
}
