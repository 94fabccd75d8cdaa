// The frame's sound hand-out as a function of (started, fraction, queue).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "board/audio_handout.h"

namespace {

TEST(AudioHandout, CaseTable)
{
    // fraction is the part of a sample carried over from earlier frames.
    struct handout_case {
        const char* name;
        bool started;
        double fraction;
        size_t queued;
        int32_t count;
        bool started_after;
    };
    // Nothing is given until 1,200 samples are queued; then all but 500 go, up to the cap: 4597 -
    // 500 is 4097, cut to 4096. Afterwards a frame takes 266 plus the carry, and one sample more
    // or less for each full 32 the queue is away from 500. A queue shorter than that count goes
    // whole.
    const handout_case cases[] = {
        {"filling: 1,199 gives nothing", false, 0.0, 1199, 0, false},
        {"filling: nothing queued", false, 0.0, 0, 0, false},
        {"first hand-out leaves 500", false, 0.0, 1200, 700, true},
        {"first hand-out at most 4,096", false, 0.0, 4597, 4096, true},
        {"first hand-out just under the cap", false, 0.0, 4596, 4096, true},
        {"500 queued, no carry: 266", true, 0.0, 500, 266, true},
        {"500 queued, carry passes 1: 267", true, 0.5, 500, 267, true},
        {"excess 31 adds nothing", true, 0.0, 531, 266, true},
        {"excess 32 adds one", true, 0.0, 532, 267, true},
        {"shortfall 31 takes nothing", true, 0.0, 469, 266, true},
        {"shortfall 32 takes one", true, 0.0, 468, 265, true},
        {"251 goes whole", true, 0.0, 251, 251, true},
        {"100 goes whole", true, 0.0, 100, 100, true},
        {"empty queue", true, 0.0, 0, 0, true},
        {"large queue capped", true, 0.0, 200000, 4096, true},
    };
    for (const handout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call updates the state, so each row starts with its own.
        audio_handout state{c.started, c.fraction};
        EXPECT_EQ(audio_handout_count(state, c.queued), c.count);
        EXPECT_EQ(state.started, c.started_after);
    }
}

TEST(AudioHandout, AtTheTargetASecondIsSixteenThousand)
{
    audio_handout state{true, 0.0};
    int64_t total = 0;
    // A frame is worth 16,000,000 / 60,024, about 266.56 samples, so the carry must survive
    // between calls: 266 each time would fall 33,616 short.
    for (int frame = 0; frame < 60024; ++frame)
        total += audio_handout_count(state, 500);
    EXPECT_NEAR(double(total), 16000000.0, 1.0);
}

TEST(AudioHandout, SampleConversion)
{
    struct sample_case {
        float in;
        int16_t out;
    };
    // clang-format off
    const sample_case cases[] = {
        {1.0f, 32767},     {-1.0f, -32768},  {2.0f, 32767},   {-3.0f, -32768}, {0.0f, 0},
        {0.5f, 16384},     {-0.5f, -16384},  {0.99999f, 32767},
        {1.5f / 32768.0f, 1}, {-1.5f / 32768.0f, -1},  // truncated toward zero
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 32767}, {-std::numeric_limits<float>::infinity(), -32768},
    };
    // clang-format on
    for (const sample_case& c : cases)
        EXPECT_EQ(audio_sample_s16(c.in), c.out) << c.in;
}

}  // namespace
