// The CPU's save-state section: each accepted input round-trips, then the
// CPU and its timers run a little from it (unless that reaches a fatal path).
#include "fuzz/cpu_rig.h"
#include "fuzz/fuzz_check.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cpu_rig rig;
    state_reader r = state_reader_over(data, size);
    sh3_state_read(rig.core(), r);
    if (r.failed)
        return 0;
    fuzz_state_round_trip([&](state_stream& out) { sh3_state_write(rig.core(), out); },
                          [&](state_reader& in) { sh3_state_read(rig.core(), in); });
    fuzz_run_unless_fatal([&] { rig.run(500); });
    return 0;
}
