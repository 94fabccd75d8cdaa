// Data transfer instructions: moves between registers, immediates and
// memory in every addressing mode, and the extensions, swaps and MOVT. Each
// handler runs with pc already advanced (instruction address + 2, or the
// branch target for a delay-slot instruction) and charges only its cycles
// beyond the one the execution loop charges. Included only by the
// interpreter's dispatch, which inlines them.
#pragma once

#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_common.h"

namespace sh3_op {

// ---- Data transfer ----

inline void MOV(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->r[field_m(op)]; }
// The 8-bit immediate is signed, so it covers -128 to 127: 0x7F loads 0x0000007F, while 0xFF loads
// 0xFFFFFFFF.
inline void MOVI(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = sext8(op); }

inline void MOVWI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    // The displacement is unsigned and counted in words, so the constant lies ahead of the
    // instruction. At 0x1000, pc is already 0x1002 and a displacement of 3 reads 0x1002 + 2 + 6 =
    // 0x100A. In a delay slot the same sum starts from the branch target.
    s.ea = s.pc + 2 + (op & 0xFF) * 2;
    s.r[field_n(op)] = sext16(sh3_read16(c, s.ea));
}
inline void MOVLI(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    // Clearing the low two bits keeps the longword address aligned wherever the instruction sits.
    // Instructions at 0x1000 and 0x1002 both get the base 0x1004, so a displacement of 1 reads
    // 0x1008 from either.
    s.ea = ((s.pc + 2) & ~3u) + (op & 0xFF) * 4;
    s.r[field_n(op)] = sh3_read32(c, s.ea);
}
// Forms the same address as MOVLI but keeps the address itself and reads no memory. The result
// goes to R0, as the opcode has no destination field.
inline void MOVA(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = ((s.pc + 2) & ~3u) + (op & 0xFF) * 4;
    s.r[0] = s.ea;
}

// The source register is passed whole here and in MOVWS; narrowing it to the access size is left
// to the write call.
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

// Byte and word loads fill all 32 bits by sign extension, so a byte of 0x80 arrives as 0xFFFFFF80.
// The address is latched in ea before Rn is written, which keeps n = m correct.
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
    // rn is a reference, so the register itself moves before the write and the write uses the new
    // address: with R4 = 0x1000 the byte lands at 0x0FFF and R4 stays there.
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
    // With R3 = 0x2000 pointing at a byte 0x7F, loading @R3+ into R3 must leave 0x7F; an
    // unconditional increment would make it 0x80.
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
    // The sum wraps at 32 bits, so either register can act as a negative offset: R0 = 0xFFFFFFFC
    // with Rn = 0x1000 addresses 0x0FFC.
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
    // R0 is consumed here, before the destination is written, so loading into R0 itself is fine.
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
    // The 4-bit displacement is unsigned and scaled by the access size, reaching 15 bytes, 30 for
    // words and 60 for longwords.
    s.ea = s.r[field_m(op)] + (op & 0xF) * 2;
    sh3_write16(c, s.ea, s.r[0]);
}
// Unlike the byte and word forms, the longword form encodes both registers: the base comes from
// field_n and the data from field_m, not from R0.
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

// The GBR forms spend the low byte on an unsigned displacement, which leaves R0 as the fixed data
// register. Scaling gives a reach of 255 bytes, 510 for words and 1020 for longwords.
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
    // Only the low two bytes trade places and the upper half comes from Rm, not from the old Rn:
    // 0x11223344 becomes 0x11224433.
    s.r[field_n(op)] = (v & 0xFFFF0000u) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
}
inline void SWAPW(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t v = s.r[field_m(op)];
    // Exchanges the 16-bit halves: 0x11223344 becomes 0x33441122.
    s.r[field_n(op)] = (v << 16) | (v >> 16);
}
inline void XTRCT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    // Takes the middle 32 bits of the pair Rm:Rn, so the old Rn is an input too: Rm = 0x11223344
    // and Rn = 0x55667788 give 0x33445566.
    rn = (s.r[field_m(op)] << 16) | (rn >> 16);
}
inline void EXTUB(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->r[field_m(op)] & 0xFF; }
inline void EXTUW(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->r[field_m(op)] & 0xFFFF; }
// The signed counterpart of EXTUB: a low byte of 0x80 gives 0xFFFFFF80 here and 0x00000080 there,
// whatever the upper bits of Rm held.
inline void EXTSB(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = sext8(c.state->r[field_m(op)]); }
inline void EXTSW(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = sext16(c.state->r[field_m(op)]); }

}  // namespace sh3_op
