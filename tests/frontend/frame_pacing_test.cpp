/*
 * Checks the pacing functions with made-up elapsed times instead of a clock. The helper adds one
 * elapsed time to an accumulator, then counts frames while pace_frame_due agrees, taking one
 * period off for each. What is left over carries into the next call, so a test that measures a
 * long run has to keep the same accumulator from step to step.
 */
#include "frontend/app/frame_pacing.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const double PERIOD = pace_period_ms(60.024);

// One pass of the exact-rate pacing: frames run and the accumulator left.
int pass(double* acc, double elapsed)
{
    *acc = pace_accumulate(*acc, elapsed, PERIOD);
    int frames = 0;
    while (pace_frame_due(*acc, PERIOD, frames)) {
        frames++;
        *acc -= PERIOD;
    }
    return frames;
}

TEST(FramePacing, CatchUpIsCappedAtFourPeriods)
{
    double acc = 0;
    EXPECT_EQ(pass(&acc, 100.0), 3);  // 4P - 3P ends a hair below P
    EXPECT_NEAR(acc, 16.66, 0.01);
    EXPECT_LT(acc, PERIOD);
    acc = 0;
    EXPECT_EQ(pass(&acc, 40.0), 2);
    EXPECT_NEAR(acc, 6.68, 0.01);
    acc = 0;
    EXPECT_EQ(pass(&acc, 5.0), 0);
    EXPECT_DOUBLE_EQ(acc, 5.0);
}

TEST(FramePacing, TenSecondsGiveSixHundredFrames)
{
    for (const double step : {1.0, 4.0, 7.3, 16.0, 16.66, 17.0, 33.0}) {
        double acc = 0, t = 0;
        int frames = 0;
        while (t < 10000.0) {
            // The last step is cut so that the times add up to 10000 ms. That is 10000 x 60.024 /
            // 1000 = 600.24 periods, hence 600 whole frames, with room for one more.
            const double dt = t + step > 10000.0 ? 10000.0 - t : step;
            t += dt;
            frames += pass(&acc, dt);
        }
        EXPECT_GE(frames, 600) << step;
        EXPECT_LE(frames, 601) << step;
    }
    std::mt19937 rng(7);  // jittered passes, none long enough to drop time
    std::uniform_real_distribution<double> jitter(0.5, 30.0);
    double acc = 0, t = 0;
    int frames = 0;
    for (;;) {
        const double step = jitter(rng);
        if (t + step > 10000.0) {
            frames += pass(&acc, 10000.0 - t);
            break;
        }
        t += step;
        frames += pass(&acc, step);
    }
    EXPECT_GE(frames, 600);
    EXPECT_LE(frames, 601);
}

TEST(FramePacing, DisplaySyncAndSleep)
{
    EXPECT_TRUE(pace_display_sync(1, 1, 60));
    EXPECT_TRUE(pace_display_sync(1, 1, 59));
    EXPECT_TRUE(pace_display_sync(1, 1, 61));
    EXPECT_FALSE(pace_display_sync(1, 1, 75));
    EXPECT_FALSE(pace_display_sync(1, 1, 0));  // mode unreadable
    EXPECT_FALSE(pace_display_sync(1, 0, 60));
    EXPECT_FALSE(pace_display_sync(0, 1, 60));
    // One millisecond is held back from the time left: 16.66 - 1 = 15.66, cut to 15.
    EXPECT_EQ(pace_sleep_ms(0, PERIOD), 15u);
    EXPECT_EQ(pace_sleep_ms(14.0, PERIOD), 1u);  // 1.66 ms left: one whole ms
    EXPECT_EQ(pace_sleep_ms(14.7, PERIOD), 0u);  // 0.96 ms: no sleep
}

}  // namespace
