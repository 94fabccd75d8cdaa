// The longest of a text's lengths that still fits, where a shorter one never
// takes more room: found by halving, as the texts measured are long.
#pragma once

#include <cstddef>

// The largest n in [low, high] for which fits(n) holds, given that it holds
// for every length below one for which it holds; low when none above it does.
template <typename predicate>
size_t longest_fitting(size_t low, size_t high, predicate fits)
{
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
