#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/zero_memory.h"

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

}  // namespace
