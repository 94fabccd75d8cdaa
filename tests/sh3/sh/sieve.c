// Sieve of Eratosthenes: counts, sums and the last primes below a limit.
#include <stdint.h>

#include "test_io.h"

#define LIMIT 200000

// Entries 0 and 1 stay 0 although neither is prime, so the loops over it must leave them out.
static uint8_t composite[LIMIT];

int main(void)
{
    // Stops after 447, as 448 * 448 exceeds LIMIT. Marking can start at i * i because smaller
    // multiples have a smaller prime factor.
    for (uint32_t i = 2; i * i < LIMIT; i++)
        if (!composite[i])
            for (uint32_t j = i * i; j < LIMIT; j += i)
                composite[j] = 1;
    uint32_t count = 0, sum = 0, twins = 0, last = 0;
    for (uint32_t i = 2; i < LIMIT; i++) {
        if (composite[i])
            continue;
        count++;
        sum += i;
        // last is 0 until a prime is found; without that test, 2 - 0 would count as a twin pair.
        if (last && i - last == 2)
            twins++;
        last = i;
    }
    out_str("primes below ");
    out_u32(LIMIT);
    out_str(": ");
    out_u32(count);
    out_str("\nsum ");
    out_u32(sum);
    out_str("\ntwin pairs ");
    out_u32(twins);
    out_str("\nlast");
    uint32_t shown = 0;
    for (uint32_t i = LIMIT - 1; i > 1 && shown < 5; i--)
        if (!composite[i]) {
            out_str(" ");
            out_u32(i);
            shown++;
        }
    out_str("\n");
    return 0;
}
