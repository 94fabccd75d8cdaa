// Output of the SH test programs, identical on the SH and the host build:
// everything goes through test_write (a system call on SH, write(2) on the
// host).
#pragma once

#include <stdint.h>

void test_write(const char* data, uint32_t length);

// Division (a zero divisor gives 0); on SH the DIV1 routines.
uint32_t test_udiv(uint32_t a, uint32_t b);
int32_t test_sdiv(int32_t a, int32_t b);
static inline uint32_t test_umod(uint32_t a, uint32_t b) { return a - test_udiv(a, b) * b; }
static inline int32_t test_smod(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a - (uint32_t)test_sdiv(a, b) * (uint32_t)b);
}

void out_str(const char* text);
void out_u32(uint32_t value);
void out_i32(int32_t value);
void out_hex(uint32_t value);                      // eight digits
void out_line(const char* label, uint32_t value);  // "label value\n", value in hex
