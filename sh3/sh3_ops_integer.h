// Data transfer, integer arithmetic, logic, shift and branch instructions.
// Each handler runs with pc already advanced (instruction address + 2, or
// the branch target for a delay-slot instruction) and charges only its
// cycles beyond the one the execution loop charges. Included only by the
// interpreter's dispatch, which inlines them.
#pragma once

#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_common.h"

namespace sh3_op {

// ---- Data transfer ----

inline void MOV(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->r[field_m(op)]; }
inline void MOVI(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = sext8(op); }

inline void MOVWI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.pc + 2 + (op & 0xFF) * 2;
    s.r[field_n(op)] = sext16(sh3_read16(c, s.ea));
}
inline void MOVLI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = ((s.pc + 2) & ~3u) + (op & 0xFF) * 4;
    s.r[field_n(op)] = sh3_read32(c, s.ea);
}
inline void MOVA(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = ((s.pc + 2) & ~3u) + (op & 0xFF) * 4;
    s.r[0] = s.ea;
}

inline void MOVBS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    sh3_write8(c, s.ea, s.r[field_m(op)]);
}
inline void MOVWS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    sh3_write16(c, s.ea, s.r[field_m(op)]);
}
inline void MOVLS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    sh3_write32(c, s.ea, s.r[field_m(op)]);
}

inline void MOVBL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)];
    s.r[field_n(op)] = sext8(sh3_read8(c, s.ea));
}
inline void MOVWL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)];
    s.r[field_n(op)] = sext16(sh3_read16(c, s.ea));
}
inline void MOVLL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)];
    s.r[field_n(op)] = sh3_read32(c, s.ea);
}

// Pre-decrement stores take Rm before Rn changes (MOV.L R5,@-R5 stores the
// old R5); ea is left alone.
inline void MOVBM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t value = s.r[field_m(op)];
    uint32_t& rn = s.r[field_n(op)];
    rn -= 1;
    sh3_write8(c, rn, value);
}
inline void MOVWM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t value = s.r[field_m(op)];
    uint32_t& rn = s.r[field_n(op)];
    rn -= 2;
    sh3_write16(c, rn, value);
}
inline void MOVLM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t value = s.r[field_m(op)];
    uint32_t& rn = s.r[field_n(op)];
    rn -= 4;
    sh3_write32(c, rn, value);
}

// Post-increment loads skip the increment when n = m, so the loaded value
// stays; ea is left alone.
inline void MOVBP(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    s.r[n] = sext8(sh3_read8(c, s.r[m]));
    if (n != m)
        s.r[m] += 1;
}
inline void MOVWP(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    s.r[n] = sext16(sh3_read16(c, s.r[m]));
    if (n != m)
        s.r[m] += 2;
}
inline void MOVLP(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    s.r[n] = sh3_read32(c, s.r[m]);
    if (n != m)
        s.r[m] += 4;
}

inline void MOVBS0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_n(op)];
    sh3_write8(c, s.ea, s.r[field_m(op)]);
}
inline void MOVWS0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_n(op)];
    sh3_write16(c, s.ea, s.r[field_m(op)]);
}
inline void MOVLS0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_n(op)];
    sh3_write32(c, s.ea, s.r[field_m(op)]);
}
inline void MOVBL0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_m(op)];
    s.r[field_n(op)] = sext8(sh3_read8(c, s.ea));
}
inline void MOVWL0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_m(op)];
    s.r[field_n(op)] = sext16(sh3_read16(c, s.ea));
}
inline void MOVLL0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_m(op)];
    s.r[field_n(op)] = sh3_read32(c, s.ea);
}

// MOV.B/.W R0,@(disp,Rn) and MOV.B/.W @(disp,Rm),R0 carry the register in
// bits 4-7.
inline void MOVBS4(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)] + (op & 0xF);
    sh3_write8(c, s.ea, s.r[0]);
}
inline void MOVWS4(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)] + (op & 0xF) * 2;
    sh3_write16(c, s.ea, s.r[0]);
}
inline void MOVLS4(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)] + (op & 0xF) * 4;
    sh3_write32(c, s.ea, s.r[field_m(op)]);
}
inline void MOVBL4(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)] + (op & 0xF);
    s.r[0] = sext8(sh3_read8(c, s.ea));
}
inline void MOVWL4(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)] + (op & 0xF) * 2;
    s.r[0] = sext16(sh3_read16(c, s.ea));
}
inline void MOVLL4(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)] + (op & 0xF) * 4;
    s.r[field_n(op)] = sh3_read32(c, s.ea);
}

inline void MOVBSG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + (op & 0xFF);
    sh3_write8(c, s.ea, s.r[0]);
}
inline void MOVWSG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + (op & 0xFF) * 2;
    sh3_write16(c, s.ea, s.r[0]);
}
inline void MOVLSG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + (op & 0xFF) * 4;
    sh3_write32(c, s.ea, s.r[0]);
}
inline void MOVBLG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + (op & 0xFF);
    s.r[0] = sext8(sh3_read8(c, s.ea));
}
inline void MOVWLG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + (op & 0xFF) * 2;
    s.r[0] = sext16(sh3_read16(c, s.ea));
}
inline void MOVLLG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + (op & 0xFF) * 4;
    s.r[0] = sh3_read32(c, s.ea);
}

// MOVCA.L: a plain store here; the cache is not modelled.
inline void MOVCAL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    sh3_write32(c, s.ea, s.r[0]);
}

inline void MOVT(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = get_t(*c.state); }

inline void SWAPB(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t v = s.r[field_m(op)];
    s.r[field_n(op)] = (v & 0xFFFF0000u) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
}
inline void SWAPW(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t v = s.r[field_m(op)];
    s.r[field_n(op)] = (v << 16) | (v >> 16);
}
inline void XTRCT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    rn = (s.r[field_m(op)] << 16) | (rn >> 16);
}
inline void EXTUB(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->r[field_m(op)] & 0xFF; }
inline void EXTUW(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->r[field_m(op)] & 0xFFFF; }
inline void EXTSB(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = sext8(c.state->r[field_m(op)]); }
inline void EXTSW(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = sext16(c.state->r[field_m(op)]); }

// ---- Arithmetic and compare ----

inline void ADD(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] += c.state->r[field_m(op)]; }
inline void ADDI(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] += sext8(op); }

inline void ADDC(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t old = rn;
    const uint32_t sum = old + s.r[field_m(op)];
    rn = sum + get_t(s);
    set_t(s, sum < old || rn < sum);
}
inline void ADDV(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t a = rn, b = s.r[field_m(op)];
    rn = a + b;
    set_t(s, ((~(a ^ b) & (a ^ rn)) >> 31) != 0);
}
inline void SUB(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] -= c.state->r[field_m(op)]; }

inline void SUBC(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t old = rn;
    const uint32_t diff = old - s.r[field_m(op)];
    rn = diff - get_t(s);
    set_t(s, diff > old || rn > diff);
}
inline void SUBV(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t a = rn, b = s.r[field_m(op)];
    rn = a - b;
    set_t(s, (((a ^ b) & (a ^ rn)) >> 31) != 0);
}
inline void NEG(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = 0u - c.state->r[field_m(op)]; }

inline void NEGC(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t rm = s.r[field_m(op)];
    const uint32_t t = get_t(s);
    s.r[field_n(op)] = 0u - rm - t;
    set_t(s, rm != 0 || t != 0);
}
inline void DT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    rn -= 1;
    set_t(s, rn == 0);
}

inline void CMPEQ(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, s.r[field_n(op)] == s.r[field_m(op)]);
}
inline void CMPIM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, s.r[0] == sext8(op));
}
inline void CMPHS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, s.r[field_n(op)] >= s.r[field_m(op)]);
}
inline void CMPHI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, s.r[field_n(op)] > s.r[field_m(op)]);
}
inline void CMPGE(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, static_cast<int32_t>(s.r[field_n(op)]) >= static_cast<int32_t>(s.r[field_m(op)]));
}
inline void CMPGT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, static_cast<int32_t>(s.r[field_n(op)]) > static_cast<int32_t>(s.r[field_m(op)]));
}
inline void CMPPZ(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, static_cast<int32_t>(s.r[field_n(op)]) >= 0);
}
inline void CMPPL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, static_cast<int32_t>(s.r[field_n(op)]) > 0);
}
inline void CMPSTR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t x = s.r[field_n(op)] ^ s.r[field_m(op)];
    set_t(s, (x & 0xFF000000u) == 0 || (x & 0x00FF0000u) == 0 || (x & 0x0000FF00u) == 0 || (x & 0x000000FFu) == 0);
}

inline void MULL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.macl = s.r[field_n(op)] * s.r[field_m(op)];
    charge(s, 1);
}
inline void MULS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const int32_t a = static_cast<int16_t>(s.r[field_n(op)]);
    const int32_t b = static_cast<int16_t>(s.r[field_m(op)]);
    s.macl = static_cast<uint32_t>(a * b);
}
inline void MULU(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.macl = (s.r[field_n(op)] & 0xFFFF) * (s.r[field_m(op)] & 0xFFFF);
}
inline void DMULS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const int64_t p =
        static_cast<int64_t>(static_cast<int32_t>(s.r[field_n(op)])) * static_cast<int32_t>(s.r[field_m(op)]);
    s.mach = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
    s.macl = static_cast<uint32_t>(p);
    charge(s, 1);
}
inline void DMULU(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint64_t p = static_cast<uint64_t>(s.r[field_n(op)]) * s.r[field_m(op)];
    s.mach = static_cast<uint32_t>(p >> 32);
    s.macl = static_cast<uint32_t>(p);
    charge(s, 1);
}

inline void DIV0U(sh3_core& c, uint32_t) { c.state->sr &= ~(SH3_SR_M | SH3_SR_Q | SH3_SR_T); }
inline void DIV0S(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t q = s.r[field_n(op)] >> 31;
    const uint32_t m = s.r[field_m(op)] >> 31;
    s.sr =
        (s.sr & ~(SH3_SR_M | SH3_SR_Q | SH3_SR_T)) | (q ? SH3_SR_Q : 0) | (m ? SH3_SR_M : 0) | (q != m ? SH3_SR_T : 0);
}

// One step of non-restoring division: the new Q is the bit shifted out of
// Rn, XOR M, XOR the carry (or borrow) of the add (or subtract).
inline void DIV1(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const bool old_q = (s.sr & SH3_SR_Q) != 0;
    const bool m = (s.sr & SH3_SR_M) != 0;
    const bool shifted_out = (rn >> 31) != 0;
    const uint32_t shifted = (rn << 1) | get_t(s);
    rn = shifted;
    // Rm is read after the shift: with DIV1 Rn,Rn it is the shifted value.
    const uint32_t rm = s.r[field_m(op)];
    bool carry;
    if (old_q == m) {
        rn = shifted - rm;
        carry = rn > shifted;
    } else {
        rn = shifted + rm;
        carry = rn < shifted;
    }
    const bool q = shifted_out ^ m ^ carry;
    s.sr = (s.sr & ~(SH3_SR_Q | SH3_SR_T)) | (q ? SH3_SR_Q : 0) | (q == m ? SH3_SR_T : 0);
}

// ---- Logic and test ----

inline void AND(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] &= c.state->r[field_m(op)]; }
inline void OR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] |= c.state->r[field_m(op)]; }
inline void XOR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] ^= c.state->r[field_m(op)]; }
inline void NOT(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = ~c.state->r[field_m(op)]; }
inline void TST(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, (s.r[field_n(op)] & s.r[field_m(op)]) == 0);
}
inline void ANDI(sh3_core& c, uint32_t op) { c.state->r[0] &= op & 0xFF; }
inline void XORI(sh3_core& c, uint32_t op) { c.state->r[0] ^= op & 0xFF; }
// OR #imm costs 3 cycles and OR.B 1, the reverse of the AND and XOR forms;
// native code charges the same.
inline void ORI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.r[0] |= op & 0xFF;
    charge(s, 2);
}
inline void TSTI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    set_t(s, (s.r[0] & op & 0xFF) == 0);
}
inline void ANDM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + s.r[0];
    sh3_write8(c, s.ea, sh3_read8(c, s.ea) & op & 0xFF);
    charge(s, 2);
}
inline void XORM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + s.r[0];
    sh3_write8(c, s.ea, (sh3_read8(c, s.ea) ^ op) & 0xFF);
    charge(s, 2);
}
inline void ORM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + s.r[0];
    sh3_write8(c, s.ea, (sh3_read8(c, s.ea) | op) & 0xFF);
}
inline void TSTM(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.gbr + s.r[0];
    set_t(s, (sh3_read8(c, s.ea) & op & 0xFF) == 0);
    charge(s, 2);
}
inline void TAS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    const uint32_t v = sh3_read8(c, s.ea) & 0xFF;
    set_t(s, v == 0);
    sh3_write8(c, s.ea, v | 0x80);
    charge(s, 3);
}

// ---- Shifts and rotates ----

inline void SHLL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    set_t(s, (rn >> 31) != 0);
    rn <<= 1;
}
inline void SHAL(sh3_core& c, uint32_t op) { SHLL(c, op); }
inline void SHLR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    set_t(s, (rn & 1) != 0);
    rn >>= 1;
}
inline void SHAR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    set_t(s, (rn & 1) != 0);
    rn = static_cast<uint32_t>(static_cast<int32_t>(rn) >> 1);
}
inline void ROTL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t top = rn >> 31;
    set_t(s, top != 0);
    rn = (rn << 1) | top;
}
inline void ROTR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t bottom = rn & 1;
    set_t(s, bottom != 0);
    rn = (rn >> 1) | (bottom << 31);
}
inline void ROTCL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t t = get_t(s);
    set_t(s, (rn >> 31) != 0);
    rn = (rn << 1) | t;
}
inline void ROTCR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t t = get_t(s);
    set_t(s, (rn & 1) != 0);
    rn = (rn >> 1) | (t << 31);
}
inline void SHLL2(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] <<= 2; }
inline void SHLL8(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] <<= 8; }
inline void SHLL16(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] <<= 16; }
inline void SHLR2(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] >>= 2; }
inline void SHLR8(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] >>= 8; }
inline void SHLR16(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] >>= 16; }

// Rm >= 0 shifts left by Rm & 31; Rm < 0 shifts right by -Rm & 31, a count
// of 0 there meaning 32 (all sign bits for SHAD, zero for SHLD).
inline void SHAD(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t rm = s.r[field_m(op)];
    if (static_cast<int32_t>(rm) >= 0)
        rn <<= rm & 0x1F;
    else if ((rm & 0x1F) == 0)
        rn = static_cast<uint32_t>(static_cast<int32_t>(rn) >> 31);
    else
        rn = static_cast<uint32_t>(static_cast<int32_t>(rn) >> ((0u - rm) & 0x1F));
}
inline void SHLD(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    const uint32_t rm = s.r[field_m(op)];
    if (static_cast<int32_t>(rm) >= 0)
        rn <<= rm & 0x1F;
    else if ((rm & 0x1F) == 0)
        rn = 0;
    else
        rn >>= (0u - rm) & 0x1F;
}

// ---- T bit and NOP ----

inline void CLRT(sh3_core& c, uint32_t) { c.state->sr &= ~SH3_SR_T; }
inline void SETT(sh3_core& c, uint32_t) { c.state->sr |= SH3_SR_T; }
inline void NOP(sh3_core&, uint32_t) {}

// ---- Branches ----
// Delayed branches leave their target in m_delay; the execution loop runs
// the next instruction as the slot and then continues there. A target of
// exactly 0 is indistinguishable from no branch.

inline uint32_t short_target(const S_& s, uint32_t op) { return s.pc + 2 + sext8(op) * 2; }
inline uint32_t long_target(const S_& s, uint32_t op) { return s.pc + 2 + sext12(op & 0xFFF) * 2; }

inline void BT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (!get_t(s))
        return;
    s.ea = short_target(s, op);
    s.pc = s.ea;
    charge(s, 2);
}
inline void BF(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (get_t(s))
        return;
    s.ea = short_target(s, op);
    s.pc = s.ea;
    charge(s, 2);
}
inline void BTS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (!get_t(s))
        return;
    s.ea = short_target(s, op);
    s.m_delay = s.ea;
    charge(s, 1);
}
inline void BFS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (get_t(s))
        return;
    s.ea = short_target(s, op);
    s.m_delay = s.ea;
    charge(s, 1);
}
inline void BRA(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = long_target(s, op);
    s.m_delay = s.ea;
    charge(s, 1);
}
inline void BSR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.pr = s.pc + 2;
    s.ea = long_target(s, op);
    s.m_delay = s.ea;
    charge(s, 1);
}
inline void BRAF(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.m_delay = s.pc + 2 + s.r[field_n(op)];
    charge(s, 1);
}
inline void BSRF(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.m_delay = s.pc + 2 + s.r[field_n(op)];
    s.pr = s.pc + 2;
    charge(s, 1);
}
inline void JMP(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    s.m_delay = s.ea;
}
inline void JSR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    s.m_delay = s.ea;
    s.pr = s.pc + 2;
    charge(s, 1);
}
inline void RTS(sh3_core& c, uint32_t)
{
    S_& s = *c.state;
    s.ea = s.pr;
    s.m_delay = s.ea;
    charge(s, 1);
}

}  // namespace sh3_op
