// The RTC9701 record: each accepted input round-trips, then the clock ticks
// and its serial port is driven a little.
#include "board/rtc9701_device.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rtc9701_device rtc;
    rtc9701_reset(&rtc);
    state_reader r = state_reader_over(data, size);
    rtc9701_state_read(&rtc, r);
    if (r.failed)
        return 0;
    fuzz_state_round_trip([&](state_stream& out) { rtc9701_state_write(&rtc, out); },
                          [&](state_reader& in) { rtc9701_state_read(&rtc, in); });
    for (int i = 0; i < 3; ++i)
        rtc9701_tick(&rtc);
    rtc9701_select(&rtc, 1);
    for (int bit = 0; bit < 48; ++bit) {
        rtc9701_data_in(&rtc, (0x5A3C >> (bit & 15)) & 1);
        rtc9701_clock(&rtc, 0);
        rtc9701_clock(&rtc, 1);
        (void)rtc9701_data_out(&rtc);
    }
    rtc9701_select(&rtc, 0);
    return 0;
}
