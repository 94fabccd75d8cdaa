#include "sh3/sh3_fpu.h"

#include <bit>
#include <cmath>
#include <utility>

#include "core/fatal.h"
#include "sh3/sh3_memory.h"
#include "sh3/sh3_ops_common.h"

namespace sh3_op {

namespace {

constexpr uint32_t FPSCR_MASK = 0x3FFFFF;
constexpr uint32_t FPSCR_RM = 0x000003;
constexpr uint32_t FPSCR_PR = 0x080000;
constexpr uint32_t FPSCR_SZ = 0x100000;
constexpr uint32_t FPSCR_FR = 0x200000;
constexpr uint32_t SIGN = 0x80000000u;
constexpr uint32_t ONE_F = 0x3F800000u;
constexpr uint32_t PI_F = 0x40490FDBu;

uint32_t pr_of(const S_& s) { return static_cast<uint32_t>(s.m_fpu_pr) & 1; }
bool sz_set(const S_& s) { return (s.m_fpu_sz & 1) != 0; }

// Storage of FRi in the current mode.
uint32_t& fr(S_& s, uint32_t i) { return s.m_fr[i ^ pr_of(s)]; }

float as_float(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

// DRn: the double held at m_fr[n & 0xE] (low word) and the next word
// (high word).
double get_dr(const S_& s, uint32_t n)
{
    const uint32_t k = n & 0xE;
    return std::bit_cast<double>((static_cast<uint64_t>(s.m_fr[k + 1]) << 32) | s.m_fr[k]);
}
void set_dr(S_& s, uint32_t n, double value)
{
    const uint32_t k = n & 0xE;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    s.m_fr[k] = static_cast<uint32_t>(bits);
    s.m_fr[k + 1] = static_cast<uint32_t>(bits >> 32);
}

float get_single(const S_& s, uint32_t n) { return as_float(s.m_fr[n]); }
void set_single(S_& s, uint32_t n, float value) { s.m_fr[n] = float_bits(value); }

void swap_pairs(uint32_t (&bank)[16])
{
    for (int k = 0; k < 16; k += 2)
        std::swap(bank[k], bank[k + 1]);
}
void swap_banks(S_& s)
{
    for (int i = 0; i < 16; i++)
        std::swap(s.m_fr[i], s.m_xf[i]);
}

// Truncation toward zero into a signed 32-bit integer; NaN and values
// outside the range give 0x80000000.
uint32_t truncate_to_int(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// Pair transfers (SZ = 1): bit 0 of the field picks FR or XF, the even part
// the pair; the first word (FR2k / XF2k) lives at the lower address.
uint32_t* pair_bank(S_& s, uint32_t field) { return (field & 1) ? s.m_xf : s.m_fr; }

void load_register(sh3_core& c, uint32_t n, uint32_t ea)
{
    S_& s = *c.state;
    if (sz_set(s)) {
        uint32_t* bank = pair_bank(s, n);
        const uint32_t k = n & 0xE, pr = pr_of(s);
        bank[k ^ pr] = sh3_read32(c, ea);
        bank[(k + 1) ^ pr] = sh3_read32(c, ea + 4);
    } else {
        fr(s, n) = sh3_read32(c, ea);
    }
}
void store_register(sh3_core& c, uint32_t m, uint32_t ea)
{
    S_& s = *c.state;
    if (sz_set(s)) {
        uint32_t* bank = pair_bank(s, m);
        const uint32_t k = m & 0xE, pr = pr_of(s);
        sh3_write32(c, ea, bank[k ^ pr]);
        sh3_write32(c, ea + 4, bank[(k + 1) ^ pr]);
    } else {
        sh3_write32(c, ea, fr(s, m));
    }
}
uint32_t transfer_size(const S_& s) { return sz_set(s) ? 8 : 4; }

}  // namespace

// ---- FPSCR, FPUL and bank control ----

void fpscr_write(S_& s, uint32_t value)
{
    value &= FPSCR_MASK;
    const uint32_t changed = value ^ s.m_fpscr;
    s.m_fpscr = value;
    if (changed & FPSCR_FR)
        swap_banks(s);
    if (changed & FPSCR_PR) {
        swap_pairs(s.m_fr);
        swap_pairs(s.m_xf);
    }
    s.m_fpu_pr = (value & FPSCR_PR) ? 1 : 0;
    s.m_fpu_sz = (value & FPSCR_SZ) ? 1 : 0;
}

void LDSFPSCR(sh3_core& c, uint32_t op) { fpscr_write(*c.state, c.state->r[field_n(op)]); }
void LDSMFPSCR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rm = s.r[field_n(op)];
    s.ea = rm;
    const uint32_t value = sh3_read32(c, s.ea);
    rm += 4;
    fpscr_write(s, value);
}
void STSFPSCR(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->m_fpscr & FPSCR_MASK; }
void STSMFPSCR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    rn -= 4;
    s.ea = rn;
    sh3_write32(c, s.ea, s.m_fpscr & FPSCR_MASK);
}
void LDSFPUL(sh3_core& c, uint32_t op) { c.state->m_fpul = c.state->r[field_n(op)]; }
void LDSMFPUL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rm = s.r[field_n(op)];
    s.ea = rm;
    s.m_fpul = sh3_read32(c, s.ea);
    rm += 4;
}
void STSFPUL(sh3_core& c, uint32_t op) { c.state->r[field_n(op)] = c.state->m_fpul; }
void STSMFPUL(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    rn -= 4;
    s.ea = rn;
    sh3_write32(c, s.ea, s.m_fpul);
}
void FRCHG(sh3_core& c, uint32_t)
{
    S_& s = *c.state;
    s.m_fpscr ^= FPSCR_FR;
    swap_banks(s);
}
void FSCHG(sh3_core& c, uint32_t)
{
    S_& s = *c.state;
    s.m_fpscr ^= FPSCR_SZ;
    s.m_fpu_sz = (s.m_fpscr & FPSCR_SZ) ? 1 : 0;
}

// ---- Moves ----

void FMOVMRFR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)];
    load_register(c, field_n(op), s.ea);
}
void FMOVMRIFR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_m(op)];
    load_register(c, field_n(op), s.ea);
    s.r[field_m(op)] += transfer_size(s);
}
void FMOVS0FR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_m(op)];
    load_register(c, field_n(op), s.ea);
}
void FMOVFRMR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[field_n(op)];
    store_register(c, field_m(op), s.ea);
}
void FMOVFRMDR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    uint32_t& rn = s.r[field_n(op)];
    rn -= transfer_size(s);
    s.ea = rn;
    store_register(c, field_m(op), s.ea);
}
void FMOVFRS0(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    s.ea = s.r[0] + s.r[field_n(op)];
    store_register(c, field_m(op), s.ea);
}
void FMOVFR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    if (sz_set(s)) {
        const uint32_t* src = pair_bank(s, m);
        uint32_t* dst = pair_bank(s, n);
        const uint32_t kn = n & 0xE, km = m & 0xE;
        dst[kn] = src[km];
        dst[kn + 1] = src[km + 1];
    } else {
        fr(s, n) = fr(s, m);
    }
}

// ---- Constants and FPUL ----

void FLDI0(sh3_core& c, uint32_t op) { fr(*c.state, field_n(op)) = 0; }
void FLDI1(sh3_core& c, uint32_t op) { fr(*c.state, field_n(op)) = ONE_F; }
void FLDS(sh3_core& c, uint32_t op) { c.state->m_fpul = fr(*c.state, field_n(op)); }
void FSTS(sh3_core& c, uint32_t op) { fr(*c.state, field_n(op)) = c.state->m_fpul; }

// ---- Conversions ----

void FLOAT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const int32_t n = static_cast<int32_t>(field_n(op));
    const int32_t value = static_cast<int32_t>(s.m_fpul);
    if (!pr_of(s)) {
        set_single(s, n, static_cast<float>(value));
        return;
    }
    if (n & 1)
        core_fatal_int("SH-4: FLOAT opcode used with n %d", &n);
    set_dr(s, n, static_cast<double>(value));
}
void FTRC(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const int32_t m = static_cast<int32_t>(field_n(op));
    if (!pr_of(s)) {
        s.m_fpul = truncate_to_int(get_single(s, m));
        return;
    }
    if (m & 1)
        core_fatal_int("SH-4: FTRC opcode used with n %d", &m);
    s.m_fpul = truncate_to_int(get_dr(s, m));
}
void FCNVSD(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (pr_of(s))
        set_dr(s, field_n(op), static_cast<double>(as_float(s.m_fpul)));
}
// With a rounding mode other than nearest the copy loses its 29 low
// mantissa bits first, so the narrowing truncates toward zero.
void FCNVDS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (!pr_of(s))
        return;
    double value = get_dr(s, field_n(op));
    if (s.m_fpscr & FPSCR_RM)
        value = std::bit_cast<double>(std::bit_cast<uint64_t>(value) & ~uint64_t{0x1FFFFFFF});
    s.m_fpul = float_bits(static_cast<float>(value));
}

// ---- Arithmetic and compare ----

template <typename Op>
void arithmetic(sh3_core& c, uint32_t op, Op apply)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    if (pr_of(s))
        set_dr(s, n, apply(get_dr(s, n), get_dr(s, m)));
    else
        set_single(s, n, apply(get_single(s, n), get_single(s, m)));
}

void FADD(sh3_core& c, uint32_t op)
{
    arithmetic(c, op, [](auto a, auto b) { return a + b; });
}
void FSUB(sh3_core& c, uint32_t op)
{
    arithmetic(c, op, [](auto a, auto b) { return a - b; });
}
void FMUL(sh3_core& c, uint32_t op)
{
    arithmetic(c, op, [](auto a, auto b) { return a * b; });
}
// A zero divisor of either sign leaves the dividend as it was.
void FDIV(sh3_core& c, uint32_t op)
{
    arithmetic(c, op, [](auto a, auto b) { return b == 0 ? a : a / b; });
}

void FCMP_EQ(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    set_t(s, pr_of(s) ? get_dr(s, n) == get_dr(s, m) : get_single(s, n) == get_single(s, m));
}
void FCMP_GT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op), m = field_m(op);
    set_t(s, pr_of(s) ? get_dr(s, n) > get_dr(s, m) : get_single(s, n) > get_single(s, m));
}
// In double mode the sign sits in the upper word of the pair.
void FNEG(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op);
    s.m_fr[pr_of(s) ? (n | 1) : n] ^= SIGN;
}
void FABS(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op);
    s.m_fr[pr_of(s) ? (n | 1) : n] &= ~SIGN;
}
// A negative operand is left as it is; -0.0 is not negative.
void FSQRT(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op);
    if (pr_of(s)) {
        const double v = get_dr(s, n);
        if (!(v < 0))
            set_dr(s, n, std::sqrt(v));
    } else {
        const float v = get_single(s, n);
        if (!(v < 0))
            set_single(s, n, std::sqrt(v));
    }
}
// Not fused: the product is rounded to single before the addition.
void FMAC(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    if (pr_of(s))
        return;
    const uint32_t n = field_n(op), m = field_m(op);
    const float product = get_single(s, 0) * get_single(s, m);
    set_single(s, n, product + get_single(s, n));
}
void FSRRA(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op);
    const float v = get_single(s, n);
    if (!(v < 0))
        set_single(s, n, 1.0f / std::sqrt(v));
}

// ---- Vector and trigonometric (single precision, direct indexing) ----

void FIPR(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = ((op >> 10) & 3) * 4, m = ((op >> 8) & 3) * 4;
    float sum = get_single(s, m) * get_single(s, n);
    for (uint32_t i = 1; i < 4; i++) {
        const float product = get_single(s, m + i) * get_single(s, n + i);
        sum = sum + product;
    }
    set_single(s, n + 3, sum);
}
void FTRV(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = ((op >> 10) & 3) * 4;
    float v[4];
    for (uint32_t j = 0; j < 4; j++)
        v[j] = get_single(s, n + j);
    for (uint32_t i = 0; i < 4; i++) {
        float sum = 0.0f;
        for (uint32_t j = 0; j < 4; j++) {
            const float product = as_float(s.m_xf[4 * j + i]) * v[j];
            sum = sum + product;
        }
        set_single(s, n + i, sum);
    }
}
// The angle is FPUL's low 16 bits as a fraction of a turn; sine and cosine
// come from the double-precision library so results do not depend on the
// host's single-precision one.
void FSSCA(sh3_core& c, uint32_t op)
{
    S_& s = *c.state;
    const uint32_t n = field_n(op) & 0xE;
    float angle = static_cast<float>(s.m_fpul & 0xFFFF);
    angle = angle * (1.0f / 65536.0f);
    angle = angle * 2.0f;
    angle = angle * as_float(PI_F);
    set_single(s, n, static_cast<float>(std::sin(static_cast<double>(angle))));
    set_single(s, n + 1, static_cast<float>(std::cos(static_cast<double>(angle))));
}

}  // namespace sh3_op
