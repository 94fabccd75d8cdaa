/*
 * Checks the helpers that treat 64-bit words as big-endian bus memory, where bus byte 0 is a
 * word's most significant byte. Known words are read at each width, writes are compared with whole
 * words, and the helpers that work on a word's value must agree with those that go through memory.
 */
#include "core/bus_word.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Two words holding bus bytes 0x00..0x0F in bus order.
constexpr std::array<uint64_t, 2> COUNTING = {0x0001020304050607u, 0x08090A0B0C0D0E0Fu};

}  // namespace

TEST(BusWord, ReadsBigEndianBusValuesFromTheWords)
{
    for (uint32_t a = 0; a < 16; ++a)
        EXPECT_EQ(bus_read8(COUNTING.data(), a), a) << a;
    EXPECT_EQ(bus_read16(COUNTING.data(), 0), 0x0001u);
    EXPECT_EQ(bus_read16(COUNTING.data(), 6), 0x0607u);
    EXPECT_EQ(bus_read16(COUNTING.data(), 11), 0x0A0Bu);  // aligned down
    EXPECT_EQ(bus_read32(COUNTING.data(), 4), 0x04050607u);
    EXPECT_EQ(bus_read32(COUNTING.data(), 10), 0x08090A0Bu);  // aligned down
    EXPECT_EQ(bus_read64(COUNTING.data(), 8), COUNTING[1]);
}

TEST(BusWord, WritesLandWhereReadsFindThem)
{
    std::array<uint64_t, 2> image{};
    bus_write8(image.data(), 1, 0xAB);
    bus_write16(image.data(), 2, 0x1234);
    bus_write32(image.data(), 4, 0xDEADBEEF);
    bus_write64(image.data(), 8, 0x0102030405060708u);
    // Byte 0 was never written and stays 0; the other writes fill bytes 1, 2 to 3 and 4 to 7.
    EXPECT_EQ(image[0], 0x00AB1234DEADBEEFu);
    EXPECT_EQ(image[1], 0x0102030405060708u);
    EXPECT_EQ(bus_read16(image.data(), 0), 0x00ABu);
}

TEST(BusWord, ValueArithmeticAgreesWithTheImageAccesses)
{
    static constexpr uint8_t bytes[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    constexpr uint64_t word = bus_word_from_bytes(bytes);
    // Being a static_assert, this also requires the helpers to work in constant expressions.
    static_assert(bus_word_half(word, 2) == 0x1213 && bus_word_with_half(word, 0, 0) == 0x0000121314151617u);
    EXPECT_EQ(word, 0x1011121314151617u);
    for (uint32_t a = 0; a < 8; ++a) {
        // Halves and longs are compared at odd addresses too, so both sides must align down alike.
        EXPECT_EQ(bus_word_byte(word, a), bus_read8(&word, a)) << a;
        EXPECT_EQ(bus_word_half(word, a), bus_read16(&word, a)) << a;
        EXPECT_EQ(bus_word_long(word, a), bus_read32(&word, a)) << a;
        EXPECT_EQ(bus_word_index(8 * a + 7), a);
    }
    EXPECT_EQ(bus_word_with_half(word, 4, 0xBEEF), 0x10111213BEEF1617u);
    // The offsets generated code loads at: a ^ 7, (a & ~1) ^ 6, (a & ~3) ^ 4.
    EXPECT_EQ(bus_host_offset(9, 1), 14u);
    // 9 aligned down to 2 is 8, and 8 ^ 6 is 14.
    EXPECT_EQ(bus_host_offset(9, 2), 14u);
    EXPECT_EQ(bus_host_offset(9, 4), 12u);
    EXPECT_EQ(bus_host_offset(9, 8), 8u);
}
