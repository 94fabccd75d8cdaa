// Host side of test_write and the division helpers.
#include <unistd.h>

#include "test_io.h"

void test_write(const char* data, uint32_t length)
{
    while (length > 0) {
        ssize_t n = write(1, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= (uint32_t)n;
    }
}

uint32_t test_udiv(uint32_t a, uint32_t b) { return b ? a / b : 0; }
int32_t test_sdiv(int32_t a, int32_t b) { return b ? a / b : 0; }
