// The blitter's section, partial (first byte even) or full with its video
// memory, compressed (first byte 1 in its two low bits) or plain (3): each
// accepted input round-trips, then a list runs from it.
#include "blitter/ep1c12_state.h"
#include "fuzz/fuzz_check.h"
#include "tests/blitter/device_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static blitter_rig& rig = *new blitter_rig(lists_inline());
    ep1c12_reset(rig.dev);
    const ep1c12_tiles tiles = !(data[0] & 1) ? ep1c12_tiles::left_out
                               : data[0] & 2  ? ep1c12_tiles::plain
                                              : ep1c12_tiles::compressed;
    state_reader r = state_reader_over(data + 1, size - 1);
    ep1c12_state_read(rig.dev, r, tiles);
    if (r.failed)
        return 0;
    fuzz_state_round_trip([&](state_stream& out) { fuzz_require(ep1c12_state_write(rig.dev, out, tiles), "save"); },
                          [&](state_reader& in) { ep1c12_state_read(rig.dev, in, tiles); });
    list_writer(rig.ram, 0x1000).clip(0x0101).end();
    rig.start_list(0x1000);
    rig.run_until(time_add(rig.sched.base_time, sim_time{0, 100000000000000000}));
    return 0;
}
