// Allocation failure on demand for tests: while a failing_new is alive, the
// program's operator new throws std::bad_alloc on the chosen allocation.
#pragma once

#include <cstdint>

class failing_new {
public:
    // Allocation number `nth` from now on (0 = the next one) fails; the ones
    // before and after it succeed.
    explicit failing_new(int64_t nth);
    ~failing_new();
    failing_new(const failing_new&) = delete;
    failing_new& operator=(const failing_new&) = delete;

    // Whether the chosen allocation has been reached (and failed).
    bool fired() const;
};
