#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/zero_memory.h"
#include "tests/support/untouched_pages.h"

namespace {

template <class Table>
bool all_zero(const Table& table)
{
    return std::all_of(table.begin(), table.end(), [](auto x) { return x == 0; });
}

TEST(ZeroTable, StartsAsZerosAndZeroKeepsTheAddress)
{
    // Large enough that zero() gives pages back, with touched and untouched pages.
    zero_table<uint32_t> table(3 << 20);
    ASSERT_EQ(table.size(), size_t{3} << 20);
    EXPECT_TRUE(all_zero(table));
    uint32_t* const address = table.data();
    for (size_t i = 0; i < table.size(); i += 5000)
        table[i] = static_cast<uint32_t>(i) | 1;
    table[table.size() - 1] = 7;
    table.zero();
    EXPECT_EQ(table.data(), address);
    EXPECT_TRUE(all_zero(table));
    table[12] = 5;  // still writable after the pages went back
    EXPECT_EQ(table[12], 5u);
}

TEST(ZeroTable, ResetKeepsTheAddressForTheSameSizeOnly)
{
    zero_table<uint8_t> table(4096 * 3 + 5);
    table[4096 * 3 + 4] = 9;
    uint8_t* const address = table.data();
    table.reset(4096 * 3 + 5);
    EXPECT_EQ(table.data(), address);
    EXPECT_TRUE(all_zero(table));

    table[0] = 1;
    table.reset(100);
    EXPECT_EQ(table.size(), 100u);
    EXPECT_TRUE(all_zero(table));
    table.reset(0);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.begin(), table.end());
    table.zero();  // nothing to do, no fault
}

TEST(ZeroTable, AMovedTableKeepsItsBlock)
{
    zero_table<uint64_t> a(1000);
    a[999] = 42;
    uint64_t* const address = a.data();
    zero_table<uint64_t> b(std::move(a));
    EXPECT_EQ(b.data(), address);
    EXPECT_EQ(b[999], 42u);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    a = std::move(b);
    EXPECT_EQ(a.data(), address);
}

// What the page table says of a block: a page written or read counts as
// touched, every other page does not; units of several pages or of part of
// one take the answer of the pages under them; zero() gives every page back.
TEST(ZeroMemory, TouchedUnitsFollowThePagesWrittenAndRead)
{
    if (!system_tells_untouched_pages())
        GTEST_SKIP() << "the system's page table cannot be read";
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (page_grain grain : {page_grain::small, page_grain::huge}) {
        SCOPED_TRACE(grain == page_grain::huge ? "huge" : "small");
        // A touch of a block in huge pages may cover 2 MB: its units are 2 MB.
        const size_t unit = grain == page_grain::huge ? size_t(2) << 20 : page;
        zero_memory block(32 * unit - 100, grain);
        auto* bytes = static_cast<volatile uint8_t*>(block.data());
        EXPECT_EQ(block.touched_units(unit), std::vector<uint8_t>(32, 0));
        bytes[3 * unit + 17] = 1;
        EXPECT_EQ(bytes[9 * unit], 0);
        bytes[32 * unit - 101] = 2;  // the short last unit
        std::vector<uint8_t> expected(32, 0);
        expected[3] = expected[9] = expected[31] = 1;
        EXPECT_EQ(block.touched_units(unit), expected);
        EXPECT_EQ(block.touched_units(4 * unit), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 1}));
        if (grain == page_grain::small) {
            const std::vector<uint8_t> halves = block.touched_units(unit / 2);
            ASSERT_EQ(halves.size(), 64u);
            EXPECT_TRUE(halves[6] && halves[7] && halves[18] && halves[19] && !halves[8] && !halves[5]);
        }
        block.zero();
        EXPECT_EQ(block.touched_units(unit), std::vector<uint8_t>(32, 0));
        EXPECT_EQ(bytes[3 * unit + 17], 0);
    }
}

// populate() brings every page of a block in at once and changes no byte:
// what was written stays, the rest reads as zeros; zero() gives them back.
TEST(ZeroMemory, PopulateBringsEveryPageInAndKeepsTheBytes)
{
    if (!system_populates_pages())
        GTEST_SKIP() << "the system cannot be asked to bring pages in";
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (page_grain grain : {page_grain::small, page_grain::huge}) {
        SCOPED_TRACE(grain == page_grain::huge ? "huge" : "small");
        const size_t unit = grain == page_grain::huge ? size_t(2) << 20 : page;
        zero_memory block(8 * unit - 100, grain);
        auto* bytes = static_cast<uint8_t*>(block.data());
        bytes[3 * unit + 5] = 7;
        block.populate();
        EXPECT_EQ(block.touched_units(unit), std::vector<uint8_t>(8, 1));
        EXPECT_EQ(bytes[3 * unit + 5], 7);
        bytes[3 * unit + 5] = 0;
        EXPECT_TRUE(std::all_of(bytes, bytes + block.size(), [](uint8_t b) { return b == 0; }));
        block.zero();
        EXPECT_EQ(block.touched_units(unit), std::vector<uint8_t>(8, 0));
    }
}

// A block in huge pages starts on a huge page's boundary, so that all of it
// can be huge pages, and is zeros that zero() makes again at its address.
TEST(ZeroMemory, AHugeBlockIsAlignedAndZeroed)
{
    const size_t huge = size_t(2) << 20;
    zero_table<uint64_t> table(5 * huge / 8 + 3, page_grain::huge);
    EXPECT_EQ(uintptr_t(table.data()) % huge, 0u);
    EXPECT_TRUE(all_zero(table));
    uint64_t* const address = table.data();
    table[table.size() - 1] = 9;
    table.reset(table.size(), page_grain::huge);
    EXPECT_EQ(table.data(), address);
    EXPECT_TRUE(all_zero(table));
    table.reset(table.size());  // another grain: another block
    EXPECT_EQ(table.size(), 5 * huge / 8 + 3);
    EXPECT_TRUE(all_zero(table));
}

TEST(ZeroTable, EqualWhenTheValuesAre)
{
    zero_table<uint16_t> a(5000), b(5000, page_grain::huge), shorter(4999);
    EXPECT_EQ(a, b);
    b[4999] = 1;
    EXPECT_NE(a, b);
    a[4999] = 1;
    EXPECT_EQ(a, b);
    EXPECT_NE(shorter, zero_table<uint16_t>(5000));
    EXPECT_EQ(zero_table<uint8_t>(), zero_table<uint8_t>());
}

}  // namespace
