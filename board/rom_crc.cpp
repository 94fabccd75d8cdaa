#include "board/rom_crc.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

#define RQ_CLMUL __attribute__((target("pclmul,sse4.1")))

RQ_CLMUL inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x times the constants' low and high halves: the remainder moved on by the
// distance the constants stand for.
RQ_CLMUL inline __m128i fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The bit-reflected CRC register (not inverted) over size bytes, size a
// multiple of 16 and at least 64: four 128-bit lanes folded 64 bytes at a
// time, folded into one, reduced to 64 and 32 bits, then Barrett-reduced
// by the polynomial 0x104C11DB7 (reflected: 0x1DB710641).
RQ_CLMUL uint32_t fold_register(uint32_t crc, const uint8_t* p, size_t size)
{
    const __m128i by_64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by_16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i to_32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low_32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        x0 = _mm_xor_si128(fold(x0, by_64), load16(p));
        x1 = _mm_xor_si128(fold(x1, by_64), load16(p + 16));
        x2 = _mm_xor_si128(fold(x2, by_64), load16(p + 32));
        x3 = _mm_xor_si128(fold(x3, by_64), load16(p + 48));
    }
    __m128i x = _mm_xor_si128(fold(x0, by_16), x1);
    x = _mm_xor_si128(fold(x, by_16), x2);
    x = _mm_xor_si128(fold(x, by_16), x3);
    for (; size >= 16; p += 16, size -= 16)
        x = _mm_xor_si128(fold(x, by_16), load16(p));
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, by_16, 0x10), _mm_srli_si128(x, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low_32), to_32, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low_32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low_32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool has_clmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

}  // namespace
#endif

uint32_t rom_crc32(uint32_t crc, const uint8_t* data, size_t size)
{
#if defined(__x86_64__)
    if (size >= 64 && has_clmul()) {
        const size_t folded = size & ~size_t(15);
        crc = ~fold_register(~crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return uint32_t(crc32_z(crc, data, size));
}
