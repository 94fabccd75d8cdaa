/*
 * Pure arithmetic that banks elapsed time, tells when a whole period is there to spend on a frame,
 * and sizes the sleep until then.
 */
#include "frontend/app/frame_pacing.h"

double pace_period_ms(double frame_rate) { return 1000.0 / frame_rate; }

double pace_accumulate(double acc_ms, double elapsed_ms, double period_ms)
{
    const double acc = acc_ms + elapsed_ms;
    const double cap = PACE_MAX_FRAMES * period_ms;
    return acc < cap ? acc : cap;
}

bool pace_frame_due(double acc_ms, double period_ms, int frames_run)
{
    return acc_ms >= period_ms && frames_run < PACE_MAX_FRAMES;
}

bool pace_display_sync(int32_t pacing, int32_t vsync, int refresh_hz)
{
    return pacing == 1 && vsync && refresh_hz >= 59 && refresh_hz <= 61;
}

uint32_t pace_sleep_ms(double acc_ms, double period_ms)
{
    const double d = period_ms - acc_ms - 1.0;
    // With a 16.67 ms period and 5 ms banked, 10.67 becomes 10; a negative d must not reach the
    // unsigned cast.
    return d > 1.0 ? static_cast<uint32_t>(d) : 0;
}
