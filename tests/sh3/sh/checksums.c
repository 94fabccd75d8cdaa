// CRC-32 (bitwise and by table), Adler-32 and Fletcher-16 over generated
// data.
#include <stdint.h>

#include "test_io.h"

static uint8_t data[8192];
static uint32_t crc_table[256];

static uint32_t crc32_bitwise(const uint8_t* p, uint32_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        // Works on the lowest bit first: 0u - (crc & 1) is all ones when that bit is set and zero
        // otherwise, so the constant is xored in without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Handles a whole byte per lookup, and needs crc_table filled first, as main does.
static uint32_t crc32_table(const uint8_t* p, uint32_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    while (n--)
        crc = crc_table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static uint32_t adler32(const uint8_t* p, uint32_t n)
{
    uint32_t a = 1, b = 0;
    while (n--) {
        // Reducing at every byte keeps a and b below 65521, so the sums cannot overflow and each
        // fits its 16-bit half of the result.
        a = test_umod(a + *p++, 65521);
        b = test_umod(b + a, 65521);
    }
    return (b << 16) | a;
}

static uint16_t fletcher16(const uint8_t* p, uint32_t n)
{
    uint16_t s1 = 0, s2 = 0;
    while (n--) {
        s1 = (uint16_t)test_umod(s1 + *p++, 255);
        s2 = (uint16_t)test_umod(s2 + s1, 255u);
    }
    return (uint16_t)((s2 << 8) | s1);
}

int main(void)
{
    // Each entry is the index after the same eight shift steps as in crc32_bitwise, which is why
    // both versions must print the same value.
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
    }
    // The seed must not be zero, since the xor and shift steps would then yield zeros for ever.
    uint32_t x = 0x12345678u;
    for (uint32_t i = 0; i < sizeof data; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = (uint8_t)(x >> 24);
    }
    const uint8_t check[] = "123456789";
    out_line("crc32(123456789)", crc32_bitwise(check, 9));
    out_line("crc32 bitwise", crc32_bitwise(data, sizeof data));
    out_line("crc32 table", crc32_table(data, sizeof data));
    // Lengths are the powers of 3 from 1 to 6561. The first leaves fletcher16 an empty range,
    // which gives 0.
    for (uint32_t len = 1; len <= sizeof data; len *= 3) {
        out_str("len ");
        out_u32(len);
        out_str(" ");
        out_hex(adler32(data, len));
        out_str(" ");
        out_hex(fletcher16(data + 1, len - 1));
        out_str("\n");
    }
    return 0;
}
