// Floating-point instructions. FRi is stored at m_fr[i ^ m_fpu_pr]: with
// PR = 1 the words of every even-odd pair are exchanged so that
// m_fr[2k..2k+1] read as one little-endian double. Arithmetic uses the
// host's IEEE operations with rounding to nearest; FPSCR's rounding mode
// (except in FCNVDS), flags and enables are not consulted and nothing traps.
// None of these charges cycles beyond the execution loop's one.
#pragma once

#include <cstdint>

#include "sh3/sh3_core.h"

namespace sh3_op {

// FPSCR load with its side effects: banks exchanged when FR changes, pair
// storage reordered when PR changes, m_fpu_pr / m_fpu_sz refreshed.
void fpscr_write(S_& s, uint32_t value);

void LDSFPSCR(sh3_core& c, uint32_t op);
void LDSMFPSCR(sh3_core& c, uint32_t op);
void STSFPSCR(sh3_core& c, uint32_t op);
void STSMFPSCR(sh3_core& c, uint32_t op);
void LDSFPUL(sh3_core& c, uint32_t op);
void LDSMFPUL(sh3_core& c, uint32_t op);
void STSFPUL(sh3_core& c, uint32_t op);
void STSMFPUL(sh3_core& c, uint32_t op);
void FRCHG(sh3_core& c, uint32_t op);
void FSCHG(sh3_core& c, uint32_t op);

void FMOVMRFR(sh3_core& c, uint32_t op);
void FMOVMRIFR(sh3_core& c, uint32_t op);
void FMOVS0FR(sh3_core& c, uint32_t op);
void FMOVFRMR(sh3_core& c, uint32_t op);
void FMOVFRMDR(sh3_core& c, uint32_t op);
void FMOVFRS0(sh3_core& c, uint32_t op);
void FMOVFR(sh3_core& c, uint32_t op);

void FLDI0(sh3_core& c, uint32_t op);
void FLDI1(sh3_core& c, uint32_t op);
void FLDS(sh3_core& c, uint32_t op);
void FSTS(sh3_core& c, uint32_t op);

void FLOAT(sh3_core& c, uint32_t op);
void FTRC(sh3_core& c, uint32_t op);
void FCNVSD(sh3_core& c, uint32_t op);
void FCNVDS(sh3_core& c, uint32_t op);

void FADD(sh3_core& c, uint32_t op);
void FSUB(sh3_core& c, uint32_t op);
void FMUL(sh3_core& c, uint32_t op);
void FDIV(sh3_core& c, uint32_t op);
void FCMP_EQ(sh3_core& c, uint32_t op);
void FCMP_GT(sh3_core& c, uint32_t op);
void FNEG(sh3_core& c, uint32_t op);
void FABS(sh3_core& c, uint32_t op);
void FSQRT(sh3_core& c, uint32_t op);
void FMAC(sh3_core& c, uint32_t op);
void FSRRA(sh3_core& c, uint32_t op);

void FIPR(sh3_core& c, uint32_t op);
void FTRV(sh3_core& c, uint32_t op);
void FSSCA(sh3_core& c, uint32_t op);

}  // namespace sh3_op
