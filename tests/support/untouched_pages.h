// Whether this system tells untouched pages of a zero_memory block apart
// (its page table can be read): tests of what a piece of work leaves
// untouched skip where it cannot.
#pragma once

#include "core/zero_memory.h"

inline bool system_tells_untouched_pages()
{
    const zero_memory probe(1);
    return probe.touched_units(1)[0] == 0;
}
