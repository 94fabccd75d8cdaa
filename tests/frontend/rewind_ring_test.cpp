// The rewind ring: when entries are made, what the count and the budget
// keep, stepping back with both entry kinds, and failures.
#include <zlib.h>

#include <algorithm>

#include "persist_fixture.h"

namespace {

// Plays the game frame by frame with rewinding on and checks the ring through its counters, the
// adapter's call log and the game's state. SetUp turns the setting on after the base has started
// the game, then resets the ring, as the tests do after changing a setting. capture_frames turns
// the call log into frame numbers. game_state calls save_state, which that log can hold, so tests
// clear or read the log before comparing states.
class Rewind : public persist_test {
protected:
    void SetUp() override
    {
        persist_test::SetUp();
        fe.settings.rewind = 1;
        rewind_ring_reset();
    }
    // The frames at which the game's state was captured, from the call log.
    std::vector<int> capture_frames() const
    {
        std::vector<int> frames;
        int last_run = -1;
        for (const std::string& call : test_adapter_calls()) {
            if (call.rfind("run_frame ", 0) == 0)
                last_run = std::stoi(call.substr(10));
            // Either call counts, as an entry is made from a snapshot or from a saved state. One
            // that follows "run_frame 3" is listed as frame 4.
            if (call == "rewind_snapshot" || call == "save_state")
                frames.push_back(last_run + 1);
        }
        return frames;
    }
};

// Blocks of a given size, for the budget.
size_t block_size = 0;
// Takes the place of the adapter's snapshot and reads block_size at each call, so a test can
// change the entry size between captures.
uint8_t* sized_snapshot(size_t* length)
{
    *length = block_size;
    return static_cast<uint8_t*>(std::calloc(1, block_size));
}

TEST_F(Rewind, CapturesEveryFourthFrameOfTheGame)
{
    test_adapter_clear_calls();
    steps(13);
    EXPECT_EQ(capture_frames(), (std::vector<int>{4, 8, 12}));
    EXPECT_EQ(fe.rewind.count, 3);
    EXPECT_EQ(fe.rewind.budget, uint64_t(64) << 20);

    fe.settings.rewind = 0;
    rewind_ring_reset();
    EXPECT_FALSE(rewind_active());
    test_adapter_clear_calls();
    steps(8);
    EXPECT_EQ(capture_frames(), std::vector<int>{});
}

TEST_F(Rewind, CountAndBudgetEvictTheOldest)
{
    block_size = 1;
    fe.working_adapter.rewind_snapshot = sized_snapshot;
    // One-byte blocks stay far below the budget, so only the count limit of 4096 acts. The last
    // capture pushes out the oldest entry, which moves head from 0 to 1.
    for (int i = 0; i < 4097; i++)
        rewind_capture();
    EXPECT_EQ(fe.rewind.count, 4096);
    EXPECT_EQ(fe.rewind.head, 1);
    EXPECT_EQ(fe.rewind.total, 4096u);

    fe.settings.rewind_mb = 16;
    rewind_ring_reset();
    block_size = 5u << 20;
    for (int i = 0; i < 4; i++)
        rewind_capture();
    // Four blocks of 5 MB make 20 MB, over the budget of 16, so the oldest goes and 15 MB stay.
    EXPECT_EQ(fe.rewind.count, 3);
    EXPECT_EQ(fe.rewind.total, uint64_t(15) << 20);
    block_size = 20u << 20;
    // This block alone is over the budget: all older entries go, but the newest is kept.
    rewind_capture();
    EXPECT_EQ(fe.rewind.count, 1);
    EXPECT_EQ(fe.rewind.total, uint64_t(20) << 20);
}

TEST_F(Rewind, BothEntryKindsStepBackToTheCapturedState)
{
    for (bool snapshots : {true, false}) {
        SCOPED_TRACE(snapshots);
        test_adapter_config config;
        config.rewind_snapshots = snapshots;
        configure(config);
        fe.settings.rewind = 1;
        rewind_ring_reset();
        // Each stretch holds a different input, so that the states compared below differ by more
        // than their frame.
        steps(8, 0x1);
        const std::vector<uint8_t> at_8 = game_state();
        steps(4, 0x2);
        const std::vector<uint8_t> at_12 = game_state();
        steps(2, 0x4);
        if (!snapshots) {  // a compressed state: raw length, compressed length, zlib stream
            // The entries are of frames 4, 8 and 12, so index 2 is the newest. Its two 4-byte
            // lengths explain the 8 added to the compressed size.
            const uint8_t* entry = fe.rewind.entries[2];
            uint32_t raw = 0, compressed = 0;
            std::memcpy(&raw, entry, 4);
            std::memcpy(&compressed, entry + 4, 4);
            EXPECT_EQ(raw, at_12.size());
            EXPECT_EQ(fe.rewind.sizes[2], compressed + 8u);
            std::vector<uint8_t> out(raw);
            uLongf out_length = raw;
            ASSERT_EQ(uncompress(out.data(), &out_length, entry + 8, compressed), Z_OK);
            EXPECT_EQ(out, at_12);
        }
        test_adapter_clear_calls();
        // The game is at frame 14, so the first step goes to the entry of 12 and the second to 8.
        // The third leaves the entry of 4 unrestored.
        rewind_step_back();
        EXPECT_EQ(fe.rewinding, 1);
        EXPECT_EQ(test_adapter_calls().back(), "get_frame_xrgb8888");
        EXPECT_EQ(game_state(), at_12);
        rewind_step_back();
        EXPECT_EQ(game_state(), at_8);
        // One entry left: the game stays frozen there.
        rewind_step_back();
        EXPECT_EQ(fe.rewind.count, 1);
        EXPECT_EQ(game_state(), at_8);
        // Going on appends behind the remaining entry.
        steps(4);
        // Any four frames in a row hold one capture, so the count goes from 1 to 2.
        EXPECT_EQ(fe.rewind.count, 2);
    }
}

TEST_F(Rewind, FailedRestoreStillRemovesTheEntry)
{
    steps(12);
    const std::vector<uint8_t> now = game_state();
    fe.working_adapter.rewind_restore = [](const uint8_t*, size_t, int) { return false; };
    test_adapter_clear_calls();
    rewind_step_back();
    // From 3 to 2: were the entry kept, the next step back would meet the same failure again.
    EXPECT_EQ(fe.rewind.count, 2);
    EXPECT_EQ(test_adapter_calls(), std::vector<std::string>{});  // no picture fetched
    EXPECT_EQ(game_state(), now);
}

TEST_F(Rewind, StepStopsAMovieThatWouldNoLongerReplay)
{
    movie_record_start();
    steps(8);
    // Eight frames left two entries, so this step really restores one; the inputs recorded so far
    // then no longer lead to the game's state.
    rewind_step_back();
    EXPECT_FALSE(movie_active());
    EXPECT_TRUE(logged("Recording saved"));
}

}  // namespace
