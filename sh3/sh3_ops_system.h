// System-control instructions: control and system register transfers,
// register banks, RTE, TRAPA, SLEEP, multiply-accumulate, PREF and LDTLB.
// Privileged forms run the same in user mode. Included only by the
// interpreter's dispatch, which inlines them.
#pragma once

#include "core/fatal.h"
#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_common.h"

namespace sh3_op {

inline constexpr uint32_t SR_WRITE_MASK = 0x700083F3;
inline constexpr uint32_t UPPER_TRA = 3060;     // 0xFFFFFFD0
inline constexpr uint32_t UPPER_EXPEVT = 3061;  // 0xFFFFFFD4
inline constexpr uint32_t EXPEVT_TRAPA = 0x160;

// Makes bank `rb` (0 or 1) current: R0-R7 go to the other bank's store and
// come from this one's.
inline void switch_bank(S_& s, uint32_t rb)
{
    for (int i = 0; i < 8; i++) {
        s.m_rbnk[rb ^ 1][i] = s.r[i];
        s.r[i] = s.m_rbnk[rb][i];
    }
}

// SR write with the bank switch when RB changes.
inline void write_sr(S_& s, uint32_t value)
{
    if ((value ^ s.sr) & SH3_SR_RB)
        switch_bank(s, (value & SH3_SR_RB) ? 1 : 0);
    s.sr = value;
}

// The register of the other bank named by bits 4-6.
inline uint32_t& other_bank(S_& s, uint32_t op)
{
    const uint32_t rb = (s.sr & SH3_SR_RB) ? 1 : 0;
    return s.m_rbnk[rb ^ 1][(op >> 4) & 7];
}

// LDC/LDS Rm to a register.
inline void load_reg(uint32_t& reg, S_& s, uint32_t op) { reg = s.r[field_n(op)]; }
// LDC.L/LDS.L @Rm+ to a register.
inline void load_reg_postinc(sh3_core& c, uint32_t& reg, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rm = s.r[field_n(op)];
    s.ea = rm;
    reg = sh3_read32(c, s.ea);
    rm += 4;
}
// STC.L/STS.L register to @-Rn.
inline void store_reg_predec(sh3_core& c, uint32_t value, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    rn -= 4;
    s.ea = rn;
    sh3_write32(c, s.ea, value);
}

// ---- LDC ----

inline void LDCSR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    write_sr(s, s.r[field_n(op)] & SR_WRITE_MASK);
    sh3_irq_recheck(c);
}
// The increment comes after the bank switch: for R0-R7 it is the new
// bank's register that moves.
inline void LDCMSR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t m = field_n(op);
    s.ea = s.r[m];
    write_sr(s, sh3_read32(c, s.ea) & SR_WRITE_MASK);
    s.r[m] += 4;
    sh3_irq_recheck(c);
    charge(s, 2);
}
inline void LDCGBR(sh3_core& c, uint32_t op) { load_reg(c.state->gbr, *c.state, op); }
inline void LDCVBR(sh3_core& c, uint32_t op) { load_reg(c.state->vbr, *c.state, op); }
inline void LDCSSR(sh3_core& c, uint32_t op) { load_reg(c.state->m_ssr, *c.state, op); }
inline void LDCSPC(sh3_core& c, uint32_t op) { load_reg(c.state->m_spc, *c.state, op); }
inline void LDCDBR(sh3_core& c, uint32_t op) { load_reg(c.state->m_dbr, *c.state, op); }
inline void LDCMGBR(sh3_core& c, uint32_t op)
{
    load_reg_postinc(c, c.state->gbr, op);
    charge(*c.state, 2);
}
inline void LDCMVBR(sh3_core& c, uint32_t op)
{
    load_reg_postinc(c, c.state->vbr, op);
    charge(*c.state, 2);
}
inline void LDCMSSR(sh3_core& c, uint32_t op) { load_reg_postinc(c, c.state->m_ssr, op); }
inline void LDCMSPC(sh3_core& c, uint32_t op) { load_reg_postinc(c, c.state->m_spc, op); }
inline void LDCMDBR(sh3_core& c, uint32_t op) { load_reg_postinc(c, c.state->m_dbr, op); }
inline void LDCRBANK(sh3_core& c, uint32_t op) { other_bank(*c.state, op) = c.state->r[field_n(op)]; }
inline void LDCMRBANK(sh3_core& c, uint32_t op) { load_reg_postinc(c, other_bank(*c.state, op), op); }

// ---- STC ----

inline void STCSR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->sr; }
inline void STCGBR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->gbr; }
inline void STCVBR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->vbr; }
inline void STCSSR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->m_ssr; }
inline void STCSPC(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->m_spc; }
inline void STCSGR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->m_sgr; }
inline void STCDBR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->m_dbr; }
inline void STCRBANK(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = other_bank(*c.state, op); }
inline void STCMSR(sh3_core& c, uint32_t op)
{
    store_reg_predec(c, c.state->sr, op);
    charge(*c.state, 1);
}
inline void STCMGBR(sh3_core& c, uint32_t op)
{
    store_reg_predec(c, c.state->gbr, op);
    charge(*c.state, 1);
}
inline void STCMVBR(sh3_core& c, uint32_t op)
{
    store_reg_predec(c, c.state->vbr, op);
    charge(*c.state, 1);
}
inline void STCMSSR(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->m_ssr, op); }
inline void STCMSPC(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->m_spc, op); }
inline void STCMSGR(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->m_sgr, op); }
inline void STCMDBR(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->m_dbr, op); }
inline void STCMRBANK(sh3_core& c, uint32_t op)
{
    store_reg_predec(c, other_bank(*c.state, op), op);
    charge(*c.state, 1);
}

// ---- LDS / STS of MACH, MACL, PR ----

inline void LDSMACH(sh3_core& c, uint32_t op) { load_reg(c.state->mach, *c.state, op); }
inline void LDSMACL(sh3_core& c, uint32_t op) { load_reg(c.state->macl, *c.state, op); }
inline void LDSPR(sh3_core& c, uint32_t op) { load_reg(c.state->pr, *c.state, op); }
inline void LDSMMACH(sh3_core& c, uint32_t op) { load_reg_postinc(c, c.state->mach, op); }
inline void LDSMMACL(sh3_core& c, uint32_t op) { load_reg_postinc(c, c.state->macl, op); }
inline void LDSMPR(sh3_core& c, uint32_t op) { load_reg_postinc(c, c.state->pr, op); }
inline void STSMACH(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->mach; }
inline void STSMACL(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->macl; }
inline void STSPR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->pr; }
inline void STSMMACH(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->mach, op); }
inline void STSMMACL(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->macl, op); }
inline void STSMPR(sh3_core& c, uint32_t op) { store_reg_predec(c, c.state->pr, op); }

inline void CLRMAC(sh3_core& c, uint32_t) { c.state->mach = c.state->macl = 0; }
inline void CLRS(sh3_core& c, uint32_t) { c.state->sr &= ~SH3_SR_S; }
inline void SETS(sh3_core& c, uint32_t) { c.state->sr |= SH3_SR_S; }

// ---- Exceptions and sleep ----

// A delayed branch to SPC whose slot runs with the restored SR (whole, not
// masked) and bank.
inline void RTE(sh3_core& c, uint32_t)
{
    S_& s = *c.state;
    s.ea = s.m_spc;
    s.m_delay = s.ea;
    write_sr(s, s.m_ssr);
    sh3_irq_recheck(c);
    charge(s, 1);
}

inline void TRAPA(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    c.upper[UPPER_TRA] = (op & 0xFF) << 2;
    s.m_sgr = s.r[15];
    s.m_spc = s.pc;
    s.m_ssr = s.sr;
    write_sr(s, s.sr | SH3_SR_MD | SH3_SR_RB | SH3_SR_BL);
    sh3_irq_recheck(c);  // with BL set only NMI can pass
    c.upper[UPPER_EXPEVT] = EXPEVT_TRAPA;
    s.pc = s.vbr + 0x100;
    charge(s, 7);
}

// Spins at 3 cycles a pass until an interrupt is taken; exception entry
// moves sleep_mode from 1 to 2, and the handler's RTE returns here to fall
// through.
inline void SLEEP(sh3_core& c, uint32_t)
{
    S_& s = *c.state;
    if (s.sleep_mode == 2) {
        s.sleep_mode = 0;
    } else {
        s.pc -= 2;
        if (s.sleep_mode == 0)
            s.sleep_mode = 1;
    }
    charge(s, 2);
}

// ---- Multiply-accumulate ----

inline void MAC_W(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    uint32_t& rm = s.r[field_m(op)];
    const int32_t a = static_cast<int16_t>(sh3_read16(c, rn));
    rn += 2;
    const int32_t b = static_cast<int16_t>(sh3_read16(c, rm));
    rm += 2;
    const uint32_t p = static_cast<uint32_t>(a * b);
    if (s.sr & SH3_SR_S) {
        // 32-bit saturation of MACL; MACH is left alone.
        const uint32_t old = s.macl;
        const uint32_t sum = old + p;
        if (((old ^ p) & 0x80000000u) == 0 && ((old ^ sum) & 0x80000000u) != 0)
            s.macl = (old & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
        else
            s.macl = sum;
    } else {
        const uint64_t acc = ((static_cast<uint64_t>(s.mach) << 32) | s.macl)
                             + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p)));
        s.mach = static_cast<uint32_t>(acc >> 32);
        s.macl = static_cast<uint32_t>(acc);
    }
    charge(s, 2);
}

// With S set the accumulator is 48 bits (MACH[15:0] sign-extended above
// MACL) and the sum saturates to 0xFFFF8000:00000000 .. 0x00007FFF:FFFFFFFF.
inline void MAC_L(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    uint32_t& rm = s.r[field_m(op)];
    const int32_t a = static_cast<int32_t>(sh3_read32(c, rn));
    rn += 4;
    const int32_t b = static_cast<int32_t>(sh3_read32(c, rm));
    rm += 4;
    const int64_t p = static_cast<int64_t>(a) * b;
    if (s.sr & SH3_SR_S) {
        constexpr int64_t max48 = 0x00007FFFFFFFFFFFLL;
        constexpr int64_t min48 = -0x0000800000000000LL;
        const int64_t acc = static_cast<int64_t>(static_cast<int16_t>(s.mach)) * 0x100000000LL + s.macl;
        int64_t sum = acc + p;  // |acc| < 2^47, |p| <= 2^62: no overflow
        if (sum > max48)
            sum = max48;
        if (sum < min48)
            sum = min48;
        s.mach = static_cast<uint32_t>(static_cast<uint64_t>(sum) >> 32);
        s.macl = static_cast<uint32_t>(sum);
    } else {
        const uint64_t acc = ((static_cast<uint64_t>(s.mach) << 32) | s.macl) + static_cast<uint64_t>(p);
        s.mach = static_cast<uint32_t>(acc >> 32);
        s.macl = static_cast<uint32_t>(acc);
    }
    charge(s, 2);
}

// ---- Cache and TLB ----

// This CPU type has no store queues: a prefetch into their area is fatal,
// any other prefetch does nothing.
inline void PREFM(sh3_core& c, uint32_t op)
{
    const uint32_t address = c.state->r[field_n(op)];
    if ((address & 0xFC000000u) == 0xE0000000u)
        core_fatal("m_cpu_type != CPU_TYPE_SH4 but access internal regs\n");
}
inline void LDTLB(sh3_core&, uint32_t) {}

}  // namespace sh3_op
