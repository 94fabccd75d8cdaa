// Allocation failure on demand for tests: while a failing_allocation is
// alive, the chosen allocation of the program fails: operator new throws
// std::bad_alloc, malloc, calloc and realloc return null with ENOMEM (so
// C libraries such as libzip see it too).
#pragma once

#include <cstdint>

class failing_allocation {
public:
    // Allocation number `nth` from now on (0 = the next one) fails; the ones
    // before and after it succeed.
    explicit failing_allocation(int64_t nth);
    ~failing_allocation();
    failing_allocation(const failing_allocation&) = delete;
    failing_allocation& operator=(const failing_allocation&) = delete;

    // Whether the chosen allocation has been reached (and failed).
    bool fired() const;

    // Whether malloc and its kin fail too: not under a sanitizer, which
    // keeps them for itself (operator new fails either way).
    static const bool covers_malloc;
};
