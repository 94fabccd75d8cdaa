// Integer arithmetic, compare, logic, shift and branch instructions (the
// data transfers are in sh3_ops_transfer.h). Each handler runs with pc
// already advanced (instruction address + 2, or the branch target for a
// delay-slot instruction) and charges only its cycles beyond the one the
// execution loop charges. Included only by the interpreter's dispatch, which
// inlines them.
#pragma once

#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_common.h"

namespace sh3_op {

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
