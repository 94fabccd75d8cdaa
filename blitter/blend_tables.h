// The blitter's per-channel blend tables, stored row after row:
//   add[a][b] = min(a + b, 31)                at a * 32 + b
//   mul[k][i] = min(31, k * i / 31)           at k * 64 + i
//   inv[k][i] = min(31, i * (31 - k) / 31)    at k * 64 + i
// Columns 32-63 of mul and inv are only reached by tint values (0-63).
// Compile-time constants: every thread that draws reads the same bytes and
// nothing ever rewrites them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using blend_table_add = std::array<uint8_t, 32 * 32>;
using blend_table_64 = std::array<uint8_t, 32 * 64>;

namespace blend_detail {

constexpr uint8_t clamp31(int v) { return uint8_t(v < 31 ? v : 31); }

constexpr blend_table_add make_add()
{
    blend_table_add t{};
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            t[size_t(a * 32 + b)] = clamp31(a + b);
    return t;
}

constexpr blend_table_64 make_mul()
{
    blend_table_64 t{};
    for (int k = 0; k < 32; ++k)
        for (int i = 0; i < 64; ++i)
            t[size_t(k * 64 + i)] = clamp31(k * i / 31);
    return t;
}

constexpr blend_table_64 make_inv()
{
    blend_table_64 t{};
    for (int k = 0; k < 32; ++k)
        for (int i = 0; i < 64; ++i)
            t[size_t(k * 64 + i)] = clamp31(i * (31 - k) / 31);
    return t;
}

}  // namespace blend_detail

inline constexpr blend_table_add blend_add_table = blend_detail::make_add();
inline constexpr blend_table_64 blend_mul_table = blend_detail::make_mul();
inline constexpr blend_table_64 blend_inv_table = blend_detail::make_inv();
