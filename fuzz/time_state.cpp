// The time reader: an accepted time round-trips and takes part in the
// arithmetic a loaded scheduler does with it.
#include "core/sim_time.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    state_reader r = state_reader_over(data, size);
    sim_time t;
    state_reader_time(r, t);
    if (r.failed)
        return 0;
    fuzz_state_round_trip([&](state_stream& out) { state_put_time(out, t); },
                          [&](state_reader& in) { state_reader_time(in, t); });
    const sim_time later = time_add(t, sim_time{0, 1});
    fuzz_require(time_is_never(later) || time_sub(later, t) == sim_time{0, 1}, "time arithmetic");
    (void)time_to_cycles(t, 66666666);
    return 0;
}
