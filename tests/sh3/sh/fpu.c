// Single- and double-precision arithmetic whose results IEEE rounding to
// nearest defines exactly: sums, products, quotients, square roots,
// conversions and compares, printed as bit patterns.
#include <stdint.h>

#include "test_io.h"

static uint32_t float_bits(float f)
{
    union {
        float f;
        uint32_t u;
    } v;
    v.f = f;
    return v.u;
}

static uint32_t double_digest(double d)
{
    union {
        double d;
        uint64_t u;
    } v;
    v.d = d;
    return (uint32_t)(v.u >> 32) ^ (uint32_t)v.u * 3u;
}

int main(void)
{
    // Harmonic and alternating series in both precisions.
    float hf = 0.0f;
    double hd = 0.0, alt = 0.0;
    for (int k = 1; k <= 2000; k++) {
        hf += 1.0f / (float)k;
        hd += 1.0 / (double)k;
        alt += (k & 1 ? 4.0 : -4.0) / (double)(2 * k - 1);
    }
    out_line("harmonic float", float_bits(hf));
    out_line("harmonic double", double_digest(hd));
    out_line("leibniz", double_digest(alt));

    // Newton's square root against the instruction.
    double x = 2.0, r = 1.0;
    for (int i = 0; i < 8; i++)
        r = (r + x / r) * 0.5;
    out_line("newton sqrt2", double_digest(r));
    out_line("fsqrt sqrt2", double_digest(__builtin_sqrt(x)));
    out_line("float sqrt10", float_bits(__builtin_sqrtf(10.0f)));

    // Products, conversions and rounding of halfway cases.
    float p = 1.0f;
    uint32_t trunc_sum = 0;
    for (int i = 1; i < 30; i++) {
        p = p * 1.5f - 0.25f;
        trunc_sum += (uint32_t)(int32_t)(p / 7.0f);
        trunc_sum += (uint32_t)(int32_t)(-(double)p * 0.001);
    }
    out_line("float product", float_bits(p));
    out_line("truncations", trunc_sum);
    out_line("narrow third", float_bits((float)(1.0 / 3.0)));
    out_line("widen tenth", double_digest((double)0.1f));
    out_line("int to float", float_bits((float)16777217));
    out_line("int to double", double_digest((double)-2147483647));

    // Compares, negation and absolute value.
    uint32_t flags = 0;
    const double values[] = {-2.5, -0.0, 0.0, 1e-300, 3.25, 1e300};
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            flags = flags * 3 + (values[i] < values[j]) + 2 * (values[i] == values[j]);
    out_line("compares", flags);
    out_line("negate", double_digest(-values[4]));
    out_line("abs", float_bits(__builtin_fabsf(-1.75f)));

    // A small matrix product in single precision.
    float m[4][4], v[4] = {1.0f, -2.0f, 0.5f, 4.0f}, out[4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = (float)(i * 4 + j) * 0.125f;
    for (int i = 0; i < 4; i++) {
        out[i] = 0.0f;
        for (int j = 0; j < 4; j++)
            out[i] = out[i] + m[i][j] * v[j];
        out_line("matrix", float_bits(out[i]));
    }
    return 0;
}
