// Whether this system tells untouched pages of a zero_memory block apart
// (its page table can be read): tests of what a piece of work leaves
// untouched skip where it cannot; and whether it brings a block's pages in
// when asked (zero_memory::populate), for the tests of what is in memory
// ahead of the work.
#pragma once

#include "core/zero_memory.h"

inline bool system_tells_untouched_pages()
{
    const zero_memory probe(1);
    return probe.touched_units(1)[0] == 0;
}

inline bool system_populates_pages()
{
    zero_memory probe(1);
    probe.populate();
    return system_tells_untouched_pages() && probe.touched_units(1)[0] == 1;
}
