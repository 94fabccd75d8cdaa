// Allocation failure on demand for tests: while a failing_allocation is
// alive, the chosen allocation of the program fails (and, when asked, every
// one after it, as when memory has run out for good): operator new throws
// std::bad_alloc, malloc, calloc and realloc return null with ENOMEM (so
// C libraries such as libzip see it too), and so do the program's own
// mappings (mmap, memfd_create).
#pragma once

#include <cstdint>

class failing_allocation {
public:
    enum counted { everything, mappings };
    // Allocation number `nth` from now on (0 = the next one) fails; the ones
    // before it succeed, and so do the ones after it unless `for_good`. With
    // `mappings` only mmap and memfd_create calls are counted.
    explicit failing_allocation(int64_t nth, counted which = everything, bool for_good = false);
    ~failing_allocation();
    failing_allocation(const failing_allocation&) = delete;
    failing_allocation& operator=(const failing_allocation&) = delete;

    // Whether the chosen allocation has been reached (and failed).
    bool fired() const;
    // The counted allocations asked for so far, failed ones included.
    int64_t made() const;

    // Whether malloc, mmap and their kin fail too: not under a sanitizer,
    // which keeps them for itself (operator new fails either way).
    static const bool covers_malloc;
};
