/*
 * Reads comma-separated numbers left to right and stops at the first malformed one, so slots of
 * out from the returned index on keep their old contents: "4,5,x" with count 3 writes two and
 * returns 2.
 */
#include "frontend/settings/settings_tuple.h"

#include <cctype>

int32_t settings_parse_tuple(const char* text, int32_t* out, int32_t count)
{
    const char* p = text;
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) {
            if (*p != ',')
                return i;
            p++;
        }
        while (std::isspace(static_cast<unsigned char>(*p)))
            p++;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            p++;
        if (*p < '0' || *p > '9')
            return i;
        int64_t magnitude = 0;
        // Later digits are still consumed, but accumulation stops past INT32_MAX, which keeps the
        // 64-bit magnitude from overflowing.
        for (; *p >= '0' && *p <= '9'; p++)
            if (magnitude <= INT32_MAX)
                magnitude = magnitude * 10 + (*p - '0');
        int64_t value = negative ? -magnitude : magnitude;
        out[i] = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
    }
    return count;
}
