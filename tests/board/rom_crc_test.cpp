#include "board/rom_crc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <zlib.h>

namespace {

// Every length around the 16- and 64-byte steps of the fast path, at every
// alignment, from a fresh start and continued, agrees with zlib's crc32.
TEST(RomCrc, AgreesWithZlib)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> data(70000);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    for (size_t size : {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 1000, 65536, 69000})
        for (size_t offset : {0, 1, 7, 8})
            for (uint32_t start : {0u, 0xCBF43926u}) {
                const uint8_t* p = data.data() + offset;
                ASSERT_EQ(rom_crc32(start, p, size), uint32_t(crc32_z(start, p, size)))
                    << size << " bytes at " << offset << " from " << start;
            }
    const std::vector<uint8_t> erased(1 << 20, 0xFF);
    EXPECT_EQ(rom_crc32(0, erased.data(), erased.size()), uint32_t(crc32_z(0, erased.data(), erased.size())));
}

}  // namespace
