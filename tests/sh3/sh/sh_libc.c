// The few library functions the compiler may call in the freestanding SH
// builds.
#include <stddef.h>
#include <stdint.h>

void* memcpy(void* dst, const void* src, size_t n)
{
    uint8_t* d = dst;
    const uint8_t* s = src;
    while (n--)
        *d++ = *s++;
    return dst;
}

void* memmove(void* dst, const void* src, size_t n)
{
    uint8_t* d = dst;
    const uint8_t* s = src;
    // With the destination below the source, copying upward reads each byte before it is
    // overwritten. Otherwise the copy must run from the end down.
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        while (n--)
            d[n] = s[n];
    }
    return dst;
}

void* memset(void* dst, int value, size_t n)
{
    uint8_t* d = dst;
    while (n--)
        *d++ = (uint8_t)value;
    return dst;
}

int memcmp(const void* a, const void* b, size_t n)
{
    const uint8_t* p = a;
    const uint8_t* q = b;
    // Bytes compare as unsigned, so 0x80 ranks above 0x7F. A zero n gives 0.
    for (; n; n--, p++, q++)
        if (*p != *q)
            return *p < *q ? -1 : 1;
    return 0;
}
