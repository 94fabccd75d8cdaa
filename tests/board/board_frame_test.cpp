// The frame loop: vblank and line-0 timing, IRQ2 at vblank, the picture copy
// and the sound stream.
#include <gtest/gtest.h>

#include <cmath>

#include "board/board_frame.h"
#include "board/board_memory.h"
#include "board_fixture.h"

namespace {

constexpr int64_t FRAME_PERIOD = 16660002665600426LL;
constexpr int64_t LINE0_DELAY = 8850626416100000LL;

// bra . with a nop in its slot, the stack long at 4.
std::vector<uint8_t> loop_program() { return {0xAF, 0xFE, 0x00, 0x09, 0x0C, 0xFF, 0xFF, 0x00}; }

// Splits a time into whole seconds and the rest, the form the timers keep. 70 frame periods are
// 1166200186592029820, which gives 1 s and 166200186592029820. The product fits in 64 bits up to
// 553 periods, well beyond what the tests use.
sim_time at(int64_t attoseconds)
{
    return sim_time{int32_t(attoseconds / ATTOSECONDS_PER_SECOND), attoseconds % ATTOSECONDS_PER_SECOND};
}

TEST(BoardFrame, VblankAndLineZeroTiming)
{
    auto board = make_test_board(loop_program(), false);
    board_state& b = *board;
    EXPECT_EQ(b.vblank_timer->expire, at(FRAME_PERIOD));
    EXPECT_EQ(b.scanline0_timer->expire, at(LINE0_DELAY));
    // Frame 61 is the first to end past one second, so 70 frames also cover the carry into the
    // seconds. Expected times are multiplied from n, so a rounding error that grew from frame to
    // frame would show.
    for (int64_t n = 1; n <= 70; ++n) {
        board_run_frame(&b);
        ASSERT_EQ(b.vblank_start, at(n * FRAME_PERIOD)) << n;
        // The vblank has no length here: it starts and ends at the same moment.
        ASSERT_EQ(b.vblank_end, b.vblank_start);
        ASSERT_EQ(b.frame_count, uint64_t(n));
        ASSERT_EQ(b.vblank_timer->expire, at((n + 1) * FRAME_PERIOD)) << n;
        ASSERT_EQ(b.scanline0_timer->expire, at(n * FRAME_PERIOD + LINE0_DELAY)) << n;
    }
}

TEST(BoardFrame, Irq2UnlessHaltedResetOrDisabled)
{
    struct irq_case {
        uint32_t suspend;
        bool raised;
    };
    // SUSPEND_TRIGGER is the one reason to be suspended that still lets the interrupt through. Any
    // other bit blocks it, even beside the trigger, as the last row shows.
    const irq_case cases[] = {{0, true},
                              {SUSPEND_TRIGGER, true},  // an idle sleep
                              {SUSPEND_HALT, false},
                              {SUSPEND_RESET, false},
                              {SUSPEND_DISABLE, false},
                              {0x40, false},
                              {SUSPEND_TRIGGER | SUSPEND_HALT, false}};
    for (const irq_case& c : cases) {
        SCOPED_TRACE(c.suspend);
        // A new board for each case starts with an empty interrupt queue, so the count can only
        // come from this one vblank.
        auto board = make_test_board(loop_program(), false);
        board->exec.next_suspend = c.suspend;
        board_vblank(nullptr, 0);
        const exec_line& line = board->exec.lines[2];
        EXPECT_EQ(line.queue_count, c.raised ? 1 : 0);
        if (c.raised) {
            // The low byte of a queue entry is the line state.
            EXPECT_EQ(line.queue[0] & 0xFF, LINE_HOLD);
        }
        // The frame is marked done whether or not the interrupt was raised, so a halted CPU does
        // not keep the frame from ending.
        EXPECT_EQ(board->frame_done, 1);
    }
}

TEST(BoardFrame, PictureDropsTheOpaqueFlag)
{
    auto board = make_test_board(loop_program(), false);
    board_state& b = *board;
    // Video memory is 8192 pixels wide and the picture 320, so row 5, column 7 moves from 5 * 8192
    // + 7 to 5 * 320 + 7 = 1607. The third pixel is the picture's last corner, index 76799.
    uint32_t* vram = b.blitter.vram->pixels;
    vram[0] = 0x20F8F8F8;
    vram[5 * 8192 + 7] = 0xFFFFFFFF;
    vram[239 * 8192 + 319] = 0x00123456;
    board_render_screen(&b);
    EXPECT_EQ(b.frame[0], 0x00F8F8F8u);
    EXPECT_EQ(b.frame[5 * 320 + 7], 0x00FFFFFFu);
    EXPECT_EQ(b.frame[239 * 320 + 319], 0x00123456u);
    // A pixel that was not written stays 0, so the copy does not spill over from its neighbour.
    EXPECT_EQ(b.frame[1], 0u);
}

TEST(BoardFrame, SoundStreamComesIn20msBatches)
{
    auto board = make_test_board(loop_program(), false);
    board_state& b = *board;
    int64_t produced = 0;
    for (int n = 0; n < 61; ++n) {
        board_run_frame(&b);
        const size_t got = b.samples.size();
        // Samples come in batches of 320, which is 20 ms at 16000 a second. A frame is shorter
        // than that, so some frames bring none.
        ASSERT_TRUE(got == 0 || got == 320 || got == 640) << got;
        // samples holds just the latest frame's output, so the sum must be kept here.
        produced += int64_t(got);
    }
    // 61 frames end past 1 s: 50 batches, 16,000 samples, each produced once.
    EXPECT_EQ(produced, 16000);
    EXPECT_EQ(b.stream_total, 16000);
    // The stream position is kept as whole seconds and an index within the second, so 16000
    // samples are second 1, index 0.
    EXPECT_EQ(b.stream_second, 1);
    EXPECT_EQ(b.stream_index, 0u);
    const size_t frame_samples = b.samples.size();
    // The last frame ended about 16 ms after the batch at 1 s, so there are samples to add before
    // the next batch is due. They are appended to the frame's own.
    board_sound_update(&b);  // the samples due since the last 20 ms point
    const size_t before = b.samples.size();
    EXPECT_GT(before, frame_samples);
    board_sound_update(&b);  // the same emulated time: nothing more
    EXPECT_EQ(b.samples.size(), before);
    EXPECT_EQ(b.stream_total, 16000 + int64_t(before - frame_samples));
}

// Samples of phrase 0 on channel 0 at a pan register value, over 3 frames.
std::vector<float> phrase_at_pan(uint8_t pan_register)
{
    auto board = make_test_board(loop_program(), false);
    // The high byte of each halfword picks the sound chip's register and the low byte is its data,
    // so a pan of 16 is sent as 0x4210.
    for (uint16_t write : {uint16_t(0x0101), uint16_t(0x0207), uint16_t(0x4180), uint16_t(0x4200 | pan_register),
                           uint16_t(0x4000), uint16_t(0x4302)})
        board_write16(nullptr, 0x10400000, write);
    std::vector<float> out;
    for (int n = 0; n < 3; ++n) {
        board_run_frame(board.get());
        out.insert(out.end(), board->samples.begin(), board->samples.end());
    }
    return out;
}

TEST(BoardFrame, StreamIsTheSecondOutput)
{
    const std::vector<float> full = phrase_at_pan(16), half = phrase_at_pan(8), none = phrase_at_pan(0);
    // Equal lengths come first, because the loop uses one index for all three recordings.
    ASSERT_EQ(full.size(), half.size());
    ASSERT_EQ(full.size(), none.size());
    float peak = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        peak = std::max(peak, std::fabs(full[i]));
        ASSERT_EQ(none[i], 0.0f) << i;
        // Pan 8 must give half of pan 16. The tolerance is one step of a 16-bit sample, 1 / 32768,
        // to allow for rounding, while pan 0 must be exactly silent.
        ASSERT_NEAR(half[i], full[i] / 2, 1.0 / 32768) << i;
    }
    // Silence would satisfy the comparisons above, so the loudest sample has to prove that the
    // phrase played.
    EXPECT_GT(peak, 0.01f);
}

}  // namespace
