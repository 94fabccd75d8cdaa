// Operand fields and status-bit helpers shared by the instruction handlers.
#pragma once

#include <cstdint>

#include "sh3/sh3_core.h"

namespace sh3_op {

inline uint32_t field_n(uint32_t op) { return (op >> 8) & 0xF; }
inline uint32_t field_m(uint32_t op) { return (op >> 4) & 0xF; }

inline uint32_t sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
inline uint32_t sext12(uint32_t v) { return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFF); }
inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

inline uint32_t get_t(const S_& s) { return s.sr & SH3_SR_T; }
inline void set_t(S_& s, bool t) { s.sr = (s.sr & ~SH3_SR_T) | (t ? SH3_SR_T : 0); }

inline void charge(S_& s, int32_t extra_cycles) { s.icount -= extra_cycles; }

}  // namespace sh3_op
