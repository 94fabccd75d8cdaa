/*
 * Formats text and numbers in small stack buffers and hands them to test_write, dividing through
 * test_udiv, so it needs neither printf nor a heap.
 */
#include "test_io.h"

void out_str(const char* text)
{
    uint32_t n = 0;
    while (text[n])
        n++;
    test_write(text, n);
}

void out_u32(uint32_t value)
{
    char digits[10];
    int n = 0;
    /* Runs at least once so that 0 prints a digit; the largest value, 4294967295, fills all ten
       places. */
    do {
        const uint32_t rest = test_udiv(value, 10);
        digits[n++] = (char)('0' + (value - rest * 10));
        value = rest;
    } while (value);
    char text[10];
    for (int i = 0; i < n; i++)
        text[i] = digits[n - 1 - i];
    test_write(text, (uint32_t)n);
}

void out_i32(int32_t value)
{
    if (value < 0) {
        out_str("-");
        /* Negating as unsigned also works for INT32_MIN, giving 2147483648. */
        out_u32(0u - (uint32_t)value);
    } else {
        out_u32((uint32_t)value);
    }
}

void out_hex(uint32_t value)
{
    static const char hex[] = "0123456789abcdef";
    char text[8];
    for (int i = 7; i >= 0; i--, value >>= 4)
        text[i] = hex[value & 15];
    test_write(text, 8);
}

void out_line(const char* label, uint32_t value)
{
    out_str(label);
    out_str(" ");
    out_hex(value);
    out_str("\n");
}
