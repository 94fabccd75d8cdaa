// Copies of every alignment and length, overlapping moves and fills,
// checked against simple reference loops.
#include <stddef.h>
#include <stdint.h>

#include "test_io.h"

void* memcpy(void* dst, const void* src, size_t n);
void* memmove(void* dst, const void* src, size_t n);
void* memset(void* dst, int value, size_t n);
int memcmp(const void* a, const void* b, size_t n);

static uint8_t src[512], dst[600], ref[600];

static void reference_copy(uint8_t* d, const uint8_t* s, size_t n)
{
    for (size_t i = 0; i < n; i++)
        d[i] = s[i];
}

// Multiplies by 33 before adding each byte, so the order of the bytes counts as well as their
// values.
static uint32_t digest(const uint8_t* p, size_t n)
{
    uint32_t h = 0;
    for (size_t i = 0; i < n; i++)
        h = (h << 5) + h + p[i];
    return h;
}

int main(void)
{
    for (int i = 0; i < 512; i++)
        src[i] = (uint8_t)(i * 7 + 3);
    uint32_t mismatches = 0, h = 0;
    for (size_t s_off = 0; s_off < 8; s_off++)
        for (size_t d_off = 0; d_off < 8; d_off++)
            for (size_t n = 0; n < 80; n += 3) {
                // Both buffers start with the same filler and are compared over their full size,
                // so a byte written before or after the copied range is also a mismatch.
                memset(dst, 0xAA, sizeof dst);
                memset(ref, 0xAA, sizeof ref);
                memcpy(dst + d_off, src + s_off, n);
                reference_copy(ref + d_off, src + s_off, n);
                mismatches += memcmp(dst, ref, sizeof dst) != 0;
                // The furthest byte a copy reaches is at offset 84 (7 + 78 - 1), so 100 bytes
                // cover every copy.
                h = h * 3 + digest(dst, 100);
            }
    out_line("copy digest", h);
    out_str("copy mismatches ");
    out_u32(mismatches);
    out_str("\n");
    // Overlapping moves in both directions.
    for (int i = 0; i < 600; i++)
        dst[i] = (uint8_t)i;
    // The destination lies 10 bytes above the source, so a plain upward copy would overwrite bytes
    // it has yet to read.
    memmove(dst + 10, dst, 300);
    out_line("move up", digest(dst, 600));
    memmove(dst, dst + 33, 400);
    out_line("move down", digest(dst, 600));
    memset(dst + 5, 0x5A, 250);
    out_line("fill", digest(dst, 600));
    // Word-aligned copy of a block of words.
    uint32_t x[16], y[16];
    for (int i = 0; i < 16; i++)
        x[i] = 0x01010101u * (uint32_t)i;
    memcpy(y, x, sizeof x);
    // The four bytes of each word are equal, so the digest is the same in either byte order.
    out_line("words", digest((const uint8_t*)y, sizeof y) ^ y[15]);
    // Only the copy loop sets the exit status; the moves and fills show just in their printed
    // digests.
    return mismatches ? 1 : 0;
}
