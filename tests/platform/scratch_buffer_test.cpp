// Scratch buffers kept for reuse: a buffer in use is never handed out
// again, and one given back serves the next that fits in it.
#include "platform/scratch_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(ScratchBuffer, BuffersInUseNeverShareMemoryAndGivenBackOnesServeTheNext)
{
    const size_t sizes[] = {1, size_t(3) << 20, size_t(5) << 20, 4096, size_t(2) << 20, size_t(9) << 20};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<scratch_buffer>> live;
        for (size_t i = 0; i < std::size(sizes); ++i) {
            live.push_back(std::make_unique<scratch_buffer>(sizes[i]));
            ASSERT_EQ(live.back()->size(), sizes[i]);
            std::memset(live.back()->data(), int(i + 1), sizes[i]);
        }
        for (size_t i = 0; i < live.size(); ++i) {
            const uint8_t* p = live[i]->data();
            EXPECT_TRUE(std::all_of(p, p + sizes[i], [i](uint8_t b) { return b == i + 1; })) << round << " " << i;
        }
    }
    const uint8_t* given_back = nullptr;
    {
        const scratch_buffer large(size_t(7) << 20);
        given_back = large.data();
    }
    const scratch_buffer again(size_t(7) << 20);
    EXPECT_EQ(again.data(), given_back);
    // Buffers beyond what is kept still come and go.
    for (int i = 0; i < 3; ++i) {
        const scratch_buffer huge(size_t(200) << 20);
        huge.data()[huge.size() - 1] = 1;
    }
}

}  // namespace
