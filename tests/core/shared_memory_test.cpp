/*
 * Checks a block of shared memory and the copy-on-write views made from it. A block is filled with
 * a known pattern, views are written to and reverted, and the results are compared with the block
 * or with a second one filled the same way. The later tests make allocations and file descriptors
 * run out, to see that construction fails with the right exception and cause.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/shared_memory.h"
#include "tests/no_free_descriptors.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/sanitized_build.h"

namespace {

const size_t PAGE = size_t(sysconf(_SC_PAGESIZE));
const size_t SIZE = 3 * PAGE + 100;  // a short last page

// The product alone repeats every 256 bytes, which would make all pages alike. Adding i >> 12 sets
// each 4096 bytes apart: byte 0 is 0 and byte 4096 is 1, so a page mapped at the wrong place
// shows. The contents must survive release_pages, as the tests read them afterwards.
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
    // The writes touch the first page, the third and the short last one, leaving the second as it
    // was.
    a[0] = 0xEE;
    a[2 * PAGE + 1] = 0xEE;
    a[SIZE - 1] = 0xEE;
    EXPECT_EQ(a[2 * PAGE + 1], 0xEE);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), block.begin(), block.end()));
    // Compared with a new block, because a write that leaked from the view would have changed this
    // one.
    const shared_memory fresh = patterned();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), fresh.begin(), fresh.end()));
}

// Bytes written through the file read back through the block and its
// views, and a write is held to the block's size.
TEST(SharedMemory, WritesThroughTheFileShowInTheBlockAndItsViews)
{
    shared_memory block = patterned();
    const std::vector<uint8_t> bytes(PAGE + 10, 0xA5);
    // Starts 5 bytes before a page edge and ends 5 bytes after the next one, so it touches three
    // pages.
    block.write(PAGE - 5, bytes.data(), bytes.size());
    // Only 3 bytes fit before the end of the block; the rest must be dropped.
    block.write(SIZE - 3, bytes.data(), bytes.size());
    const cow_view view(block);
    const shared_memory fresh = patterned();
    for (size_t i = 0; i < SIZE; ++i) {
        const bool written = (i >= PAGE - 5 && i < 2 * PAGE + 5) || i >= SIZE - 3;
        ASSERT_EQ(block.data()[i], written ? 0xA5 : fresh.data()[i]) << i;
        ASSERT_EQ(view[i], block.data()[i]) << i;
    }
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
        // Zeroing the whole view before each case makes the reverted range stand out: the pattern
        // must be back inside it and zeros must remain outside.
        std::memset(view.data(), 0, SIZE);
        view.revert(c.offset, c.length);
        // A range that runs past the end is expected to stop at the block's size.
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
    // The block is gone by now, so the view itself has to keep the original contents within reach.
    view.revert();
    const shared_memory again = patterned();
    EXPECT_TRUE(std::equal(view.begin(), view.end(), again.begin(), again.end()));
}

// Units 1 and 3 of four are shared erased units: the block and its views
// read 0xFF there, a view's writes there stay its own, and reverting any
// range brings the erased bytes back.
TEST(SharedMemory, SharedUniformUnitsReadAsTheirFill)
{
    const size_t unit = SHARED_UNIT_BYTES;
    shared_memory block(4 * unit);
    // The remainder is at most 250, so 0xFF can only come from the fill.
    for (size_t i = 0; i < block.size(); ++i)
        block.data()[i] = uint8_t(i % 251);
    std::vector<uint8_t> expected(block.begin(), block.end());
    std::fill(expected.begin() + unit, expected.begin() + 2 * unit, 0xFF);
    std::fill(expected.begin() + 3 * unit, expected.end(), 0xFF);
    // One flag for each unit; a 1 replaces what was written there with the shared fill.
    block.share_uniform_units(unit, 0xFF, {0, 1, 0, 1});
    EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin(), expected.end()));

    cow_view a(block), b(block);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), expected.begin(), expected.end()));
    // Both writes go to units that share their fill, so a write that was not private would show in
    // the other view or in the block.
    a[unit + 5] = 0;
    a[3 * unit] = 0;
    EXPECT_EQ(b[unit + 5], 0xFF);
    EXPECT_EQ(block.data()[3 * unit], 0xFF);
    a.revert(unit + 1, 10);  // inside one page
    EXPECT_EQ(a[unit + 5], 0xFF);
    EXPECT_EQ(a[3 * unit], 0);
    std::memset(a.data(), 0, a.size());
    // The four ranges together cover the whole block, with every join 100 bytes away from a unit
    // edge or overlapping its neighbour.
    a.revert(unit - 100, 2 * unit + 200);  // across units, parts of pages at both ends
    a.revert(0, 100);
    a.revert(3 * unit - 100, unit + 100);
    a.revert(100, unit - 200);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), expected.begin(), expected.end()));
}

TEST(SharedMemory, ARefusedFileOrMappingIsOutOfMemory)
{
    if (!failing_allocation::covers_malloc)
        GTEST_SKIP() << "the sanitizer keeps mmap";
    const shared_memory block = patterned();
    int refused = 0;
    // Fails the first allocation, then the second and so on, until a round completes without
    // reaching the one set to fail.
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

// A block or view refused for want of a file descriptor says so, where it
// would otherwise pass for running out of memory; a plain bad_alloc is memory.
TEST(SharedMemory, RefusalKeepsTheSystemsCause)
{
    RQ_SKIP_WITHOUT_DESCRIPTORS_WHEN_SANITIZED();
    // Made while descriptors are still available, so that the view below fails for its own want of
    // one.
    const shared_memory block = patterned();
    // Returns 0 when make succeeds, otherwise the cause kept for the exception it threw.
    const auto cause_of = [](auto make) {
        try {
            make();
        } catch (const std::bad_alloc& e) {
            return allocation_failure_cause(e);
        }
        return 0;
    };
    {
        no_free_descriptors cannot_open;
        EXPECT_EQ(cause_of([] { shared_memory made(SIZE); }), EMFILE);
        EXPECT_EQ(cause_of([&] { cow_view view(block); }), EMFILE);
    }
    EXPECT_EQ(cause_of([] { throw std::bad_alloc(); }), ENOMEM);
    // The guard has gone out of scope, so the same view can be made again.
    EXPECT_EQ(cause_of([&] { cow_view view(block); }), 0);
}

}  // namespace
