// Command lists: the input, as big-endian 16-bit words, is a list in main
// RAM that the blitter runs to its end.
#include <algorithm>

#include "core/bus_word.h"
#include "fuzz/fuzz_check.h"
#include "tests/blitter/device_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static blitter_rig& rig = *new blitter_rig(lists_inline());
    static size_t last_words = 0;
    const size_t words = std::min<size_t>(size / 2, 0x100000);
    for (size_t i = words; i < last_words; ++i)
        bus_write16(rig.ram.data(), uint32_t(2 * i), 0);
    for (size_t i = 0; i < words; ++i)
        bus_write16(rig.ram.data(), uint32_t(2 * i), uint16_t(data[2 * i] << 8 | data[2 * i + 1]));
    last_words = words;
    ep1c12_reset(rig.dev);
    rig.start_list(0);
    rig.run_until(time_add(rig.sched.base_time, sim_time{1, 0}));
    ep1c12_wait_idle(rig.dev);
    return 0;
}
