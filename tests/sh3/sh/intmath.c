// Integer division, remainder and multiplication, signed and unsigned,
// 32 and 64 bits wide (64-bit products only), plus gcd and integer roots.
// Divisions by constants are left to the compiler (multiply-high code).
#include <stdint.h>

#include "test_io.h"

static const uint32_t operands[] = {0u,          1u,          2u,          3u,          7u,          10u,
                                    255u,        256u,        1000u,       65535u,      65536u,      123456789u,
                                    0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xDEADBEEFu};
#define COUNT (sizeof operands / sizeof operands[0])

// When a < b the first pass just swaps them: (12, 18) becomes (18, 12), (12, 6), then (6, 0),
// giving 6. A zero b returns a unchanged.
static uint32_t gcd(uint32_t a, uint32_t b)
{
    while (b) {
        uint32_t t = test_umod(a, b);
        a = b;
        b = t;
    }
    return a;
}

// Newton's method from above, stopping once the estimate no longer falls: for n = 10, x goes 10,
// 5, 3 and the next y is 3 again, so 3 is returned.
static uint32_t isqrt(uint32_t n)
{
    // Half of n rounded up, written so that n + 1 is never formed, which would wrap to 0 for
    // 0xFFFFFFFF.
    uint32_t x = n, y = (x >> 1) + (x & 1);
    if (n < 2)
        return n;
    while (y < x) {
        x = y;
        y = (x + test_udiv(n, x)) >> 1;
    }
    return x;
}

int main(void)
{
    uint32_t h = 0;
    for (uint32_t i = 0; i < COUNT; i++) {
        for (uint32_t j = 1; j < COUNT; j++) {  // operands[0] = 0 is no divisor
            uint32_t a = operands[i], b = operands[j];
            uint32_t uq = test_udiv(a, b), ur = test_umod(a, b);
            h = h * 31 + uq;
            h = h * 31 + ur;
            int32_t sa = (int32_t)a, sb = (int32_t)b;
            // The quotient 2147483648 does not fit in int32_t, and dividing these two in C is
            // undefined.
            if (!(sa == INT32_MIN && sb == -1)) {
                int32_t sq = test_sdiv(sa, sb), sr = test_smod(sa, sb);
                h = h * 31 + (uint32_t)sq;
                h = h * 31 + (uint32_t)sr;
            }
            // Prints one sample line for each of the first 14 divisors. These signed divisions
            // stand outside the check above, so a new offset or operand order must not pair
            // INT32_MIN with -1 here.
            if (i == j + 3) {
                out_hex(a);
                out_str(" / ");
                out_hex(b);
                out_str(" = ");
                out_u32(uq);
                out_str(" r ");
                out_u32(ur);
                out_str(", signed ");
                out_i32(test_sdiv(sa, sb));
                out_str(" r ");
                out_i32(test_smod(sa, sb));
                out_str("\n");
            }
            // Widening one operand before multiplying is what makes the product 64 bits wide; both
            // halves then enter the digest.
            uint64_t p = (uint64_t)a * b;
            int64_t sp = (int64_t)sa * sb;
            h ^= (uint32_t)(p >> 32) + (uint32_t)p;
            h ^= (uint32_t)((uint64_t)sp >> 32) * 3u + (uint32_t)sp;
        }
    }
    out_line("division digest", h);
    uint32_t g = 0;
    for (uint32_t a = 1; a < 400; a += 7)
        for (uint32_t b = 1; b < 300; b += 11)
            g += gcd(a * 12, b * 18);
    out_line("gcd sum", g);
    uint32_t r = 0;
    for (uint32_t n = 0; n < 100000; n += 37)
        r += isqrt(n * 977u);
    out_line("isqrt sum", r);
    int32_t acc = 1;
    // The product is taken unsigned so that it wraps instead of overflowing a signed type.
    for (int32_t k = 1; k < 200; k++)
        acc = (int32_t)((uint32_t)acc * 1664525u) + test_sdiv(k, 3) - test_smod(k, -7);
    out_line("lcg", (uint32_t)acc);
    uint32_t c = 0;
    // The minus applies before the division, which truncates toward zero: n = 14 adds 1 + 0 - 2,
    // and the sum wraps modulo 2^32.
    for (uint32_t n = 1; n < 5000; n += 13)
        c += n / 10 + n % 7 + (uint32_t)(-(int32_t)n / 5);
    out_line("constant divisors", c);
    return 0;
}
