#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/shared_memory.h"
#include "tests/support/failing_allocation.h"

namespace {

const size_t PAGE = size_t(sysconf(_SC_PAGESIZE));
const size_t SIZE = 3 * PAGE + 100;  // a short last page

shared_memory patterned()
{
    shared_memory block(SIZE);
    for (size_t i = 0; i < SIZE; ++i)
        block.data()[i] = uint8_t(i * 7 + (i >> 12));
    block.release_pages();
    return block;
}

TEST(SharedMemory, ViewsReadTheBlockAndKeepTheirWrites)
{
    const shared_memory block = patterned();
    cow_view a(block), b(block);
    ASSERT_EQ(a.size(), SIZE);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), block.begin(), block.end()));
    a[0] = 0xEE;
    a[2 * PAGE + 1] = 0xEE;
    a[SIZE - 1] = 0xEE;
    EXPECT_EQ(a[2 * PAGE + 1], 0xEE);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), block.begin(), block.end()));
    const shared_memory fresh = patterned();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), fresh.begin(), fresh.end()));
}

TEST(SharedMemory, RevertReadsTheBlockAgainOverTheRangeOnly)
{
    struct range_case {
        const char* name;
        size_t offset, length;
    };
    const range_case cases[] = {
        {"everything", 0, SIZE},
        {"inside one page", PAGE + 10, 20},
        {"whole pages", PAGE, 2 * PAGE},
        {"across page edges", PAGE - 5, PAGE + 10},
        {"the short last page", 3 * PAGE, 100},
        {"past the end", 2 * PAGE + 7, 10 * PAGE},
        {"nothing", PAGE, 0},
    };
    const shared_memory block = patterned();
    cow_view view(block);
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(view.data(), 0, SIZE);
        view.revert(c.offset, c.length);
        const size_t end = std::min(SIZE, c.offset + c.length);
        for (size_t i = 0; i < SIZE; ++i)
            ASSERT_EQ(view[i], i >= c.offset && i < end ? block.data()[i] : 0) << i;
    }
    view.revert();
    EXPECT_TRUE(std::equal(view.begin(), view.end(), block.begin(), block.end()));
}

TEST(SharedMemory, AViewOutlivesItsBlock)
{
    cow_view view;
    {
        const shared_memory block = patterned();
        view = cow_view(block);
    }
    std::memset(view.data(), 0, SIZE);
    view.revert();
    const shared_memory again = patterned();
    EXPECT_TRUE(std::equal(view.begin(), view.end(), again.begin(), again.end()));
}

TEST(SharedMemory, ARefusedFileOrMappingIsOutOfMemory)
{
    if (!failing_allocation::covers_malloc)
        GTEST_SKIP() << "the sanitizer keeps mmap";
    const shared_memory block = patterned();
    int refused = 0;
    for (int64_t nth = 0;; ++nth) {
        failing_allocation fail(nth);
        try {
            shared_memory made(SIZE);
            cow_view view(made);
        } catch (const std::bad_alloc&) {
            ++refused;
        }
        if (!fail.fired())
            break;
    }
    EXPECT_EQ(refused, 3);  // the file, its mapping, the view's mapping
}

}  // namespace
