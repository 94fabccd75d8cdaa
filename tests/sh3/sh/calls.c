// Function calls: recursion, mutual recursion, many arguments, function
// pointers and a deep call chain.
#include <stdint.h>

#include "test_io.h"

static uint32_t fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static uint32_t ackermann(uint32_t m, uint32_t n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann(m - 1, 1);
    // The inner call has to finish first, because its result is the outer call's n, so the stack
    // depth grows with the computed values and not just with m. ackermann(3, 4) yields 125.
    return ackermann(m - 1, ackermann(m, n - 1));
}

// is_even calls is_odd ahead of its definition, so the compiler needs this declaration.
static int is_odd(uint32_t n);
static int is_even(uint32_t n) { return n == 0 ? 1 : is_odd(n - 1); }
static int is_odd(uint32_t n) { return n == 0 ? 0 : is_even(n - 1); }

static uint32_t hanoi_moves;
static void hanoi(int n, int from, int to, int via)
{
    if (n == 0)
        return;
    hanoi(n - 1, from, via, to);
    // Adds a weight for the pegs instead of 1, so a mixed-up peg changes the total: 0 to 2 adds 2,
    // 2 to 0 adds 6.
    hanoi_moves += (uint32_t)(from * 3 + to);
    hanoi(n - 1, via, to, from);
}

// More arguments than fit in registers: the rest go on the stack.
static int32_t many(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h, int32_t i,
                    int32_t j)
{
    // a, c, e, g and i have different weights, so swapping two unequal ones alters the result. The
    // arguments in main give 150.
    return a - b + c * 2 - d + e * 3 - f + g * 5 - h + i * 7 - j;
}

typedef uint32_t (*unary)(uint32_t);
static uint32_t twice(uint32_t x) { return x * 2; }
static uint32_t square(uint32_t x) { return x * x; }
static uint32_t plus_seven(uint32_t x) { return x + 7; }

static uint32_t chain(uint32_t depth, uint32_t value)
{
    if (depth == 0)
        return value;
    // The xor needs the inner call's result, so depth must survive that call at every level.
    return chain(depth - 1, value * 33u + depth) ^ depth;
}

int main(void)
{
    out_str("fib(24) ");
    out_u32(fib(24));
    out_str("\nackermann(2,3) ");
    out_u32(ackermann(2, 3));
    out_str(" ackermann(3,4) ");
    out_u32(ackermann(3, 4));
    out_str("\neven(1001) ");
    out_u32((uint32_t)is_even(1001));
    out_str(" odd(777) ");
    out_u32((uint32_t)is_odd(777));
    hanoi(14, 0, 2, 1);
    out_str("\nhanoi ");
    out_u32(hanoi_moves);
    out_str("\nmany ");
    out_i32(many(1, -2, 3, -4, 5, -6, 7, -8, 9, -10));
    const unary table[] = {twice, square, plus_seven};
    uint32_t v = 3;
    // slot goes back from 2 to 0 without a division. The first round takes v from 3 through 6 and
    // 36 to 43.
    for (int k = 0, slot = 0; k < 12; k++, slot = slot == 2 ? 0 : slot + 1)
        v = table[slot](v);
    out_str("\npointers ");
    out_u32(v);
    out_str("\nchain ");
    out_hex(chain(5000, 1));
    out_str("\n");
    return 0;
}
