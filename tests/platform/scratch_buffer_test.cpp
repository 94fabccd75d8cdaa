// Scratch buffers kept for reuse: a buffer in use is never handed out
// again, one given back serves the next that fits in it, and the spares
// kept stay within their count and size, the smallest given back first.
#include "platform/scratch_buffer.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
}

constexpr size_t MB = size_t(1) << 20;

// Whether the page at p is mapped: mincore refuses a range that is not.
bool mapped(const uint8_t* p)
{
    unsigned char resident = 0;
    return mincore(const_cast<uint8_t*>(p), 4096, &resident) == 0 || errno != ENOMEM;
}

// At most four spares of 160 MB together: a mapping given back beyond that
// goes back to the system, smaller spares first making room for a larger
// one, and one larger than all the room never displaces any.
TEST(ScratchBuffer, SparesStayWithinFourMappingsAnd160MBTheSmallestGivenBackFirst)
{
    // Whatever spares earlier buffers left are taken and held, so that the
    // buffers below are the only ones given back.
    std::vector<std::unique_ptr<scratch_buffer>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(std::make_unique<scratch_buffer>(1));

    const size_t sizes[] = {50 * MB, 40 * MB, 30 * MB, 20 * MB, 10 * MB, 60 * MB, 200 * MB};
    std::vector<std::unique_ptr<scratch_buffer>> live;
    std::vector<const uint8_t*> at;
    for (size_t size : sizes) {
        live.push_back(std::make_unique<scratch_buffer>(size));
        at.push_back(live.back()->data());
        live.back()->data()[size - 1] = 1;
    }
    const auto give_back = [&live](size_t i) { live[i].reset(); };
    for (size_t i = 0; i < 4; ++i)
        give_back(i);  // 50, 40, 30 and 20 MB: four spares, 140 MB
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(mapped(at[i])) << sizes[i] / MB << " MB";
    give_back(4);  // a fifth mapping, smaller than every spare
    EXPECT_FALSE(mapped(at[4]));
    give_back(5);  // 60 MB: the 20 and 30 MB spares make room for it
    EXPECT_FALSE(mapped(at[3]));
    EXPECT_FALSE(mapped(at[2]));
    EXPECT_TRUE(mapped(at[5]));
    give_back(6);  // larger than all the room: given back at once, the spares kept
    EXPECT_FALSE(mapped(at[6]));
    EXPECT_TRUE(mapped(at[0]));
    EXPECT_TRUE(mapped(at[1]));
    EXPECT_TRUE(mapped(at[5]));

    // The spares kept serve the next buffers, the smallest that fits first.
    const scratch_buffer fits_40(35 * MB);
    EXPECT_EQ(fits_40.data(), at[1]);
    const scratch_buffer fits_60(55 * MB);
    EXPECT_EQ(fits_60.data(), at[5]);
}

// Whether the system brings a mapping's pages in when asked.
bool system_populates_pages()
{
#ifdef MADV_POPULATE_WRITE
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    const bool populated = madvise(p, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(p, 4096);
    return populated;
#else
    return false;
#endif
}

// Whether every page of [p, p + size) is in memory.
bool resident(const uint8_t* p, size_t size)
{
    std::vector<unsigned char> pages((size + 4095) / 4096);
    return mincore(const_cast<uint8_t*>(p), size, pages.data()) == 0
           && std::all_of(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; });
}

// A spare kept ahead of its work is in memory before anything touches it
// and serves the next buffer that fits; while it is kept, asking again for
// one as large or smaller adds none, so the buffer after comes fresh.
TEST(ScratchBuffer, ASpareKeptAheadIsInMemoryAndServesTheNextBufferThatFits)
{
    if (!system_populates_pages())
        GTEST_SKIP() << "the system cannot be asked to bring pages in";
    std::vector<std::unique_ptr<scratch_buffer>> held;  // earlier spares, out of the way
    for (int i = 0; i < 4; ++i)
        held.push_back(std::make_unique<scratch_buffer>(1));

    scratch_buffer_keep_spare(30 * MB);
    scratch_buffer_keep_spare(20 * MB);
    const scratch_buffer first(25 * MB);
    EXPECT_TRUE(resident(first.data(), first.size()));
    const scratch_buffer second(25 * MB);
    EXPECT_FALSE(resident(second.data(), second.size()));
}

}  // namespace
