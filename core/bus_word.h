// The layout of the ROM and RAM images: each 64-bit host word holds eight
// big-endian bus bytes, bus byte a in bits (~a & 7) * 8 of word a >> 3. On a
// little-endian host that puts bus byte a at host byte a ^ 7 of the image, an
// aligned halfword at host byte a ^ 6 and an aligned long word at a ^ 4, so
// every aligned access of 1, 2 or 4 bytes is one host load or store at
// (a & ~(n - 1)) ^ (8 - n), the offset generated code uses as well.
//
// Image accesses go through bytes (memcpy): the images are owned by others as
// other types. Halfword and long-word accesses are aligned down to their size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bus-word layout assumes a little-endian host");

// The host byte offset XORed into an aligned access of `size` bytes (1, 2, 4 or 8).
constexpr uint32_t bus_swizzle(uint32_t size) { return 8 - size; }

// The host byte offset, within an image, of the aligned access of `size` bytes at bus offset a.
constexpr uint32_t bus_host_offset(uint32_t address, uint32_t size)
{
    return (address & ~(size - 1)) ^ bus_swizzle(size);
}

constexpr size_t bus_word_index(uint32_t address) { return address >> 3; }

// Where, within its word, the byte / aligned halfword / aligned long word at a sits.
constexpr unsigned bus_byte_shift(uint32_t address) { return (~address & 7) * 8; }
constexpr unsigned bus_half_shift(uint32_t address) { return (~address & 6) * 8; }
constexpr unsigned bus_long_shift(uint32_t address) { return (~address & 4) * 8; }

// One word from eight bus bytes in bus order (bus byte 0 first).
constexpr uint64_t bus_word_from_bytes(const uint8_t* bytes)
{
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k)
        word = (word << 8) | bytes[k];
    return word;
}

// Reads and writes of one word held as a value.
constexpr uint8_t bus_word_byte(uint64_t word, uint32_t address)
{
    return static_cast<uint8_t>(word >> bus_byte_shift(address));
}
constexpr uint16_t bus_word_half(uint64_t word, uint32_t address)
{
    return static_cast<uint16_t>(word >> bus_half_shift(address));
}
constexpr uint32_t bus_word_long(uint64_t word, uint32_t address)
{
    return static_cast<uint32_t>(word >> bus_long_shift(address));
}
constexpr uint64_t bus_word_with_half(uint64_t word, uint32_t address, uint16_t value)
{
    const unsigned shift = bus_half_shift(address);
    return (word & ~(uint64_t{0xFFFF} << shift)) | (uint64_t{value} << shift);
}

namespace bus_word_detail {
template <class T>
inline T load(const void* image, uint32_t address)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(image) + bus_host_offset(address, sizeof(T)), sizeof value);
    return value;
}
template <class T>
inline void store(void* image, uint32_t address, T value)
{
    std::memcpy(static_cast<unsigned char*>(image) + bus_host_offset(address, sizeof(T)), &value, sizeof value);
}
}  // namespace bus_word_detail

// Reads and writes at bus offset `address` of an image; the caller keeps the
// offset inside it.
inline uint8_t bus_read8(const void* image, uint32_t address) { return bus_word_detail::load<uint8_t>(image, address); }
inline uint16_t bus_read16(const void* image, uint32_t address)
{
    return bus_word_detail::load<uint16_t>(image, address);
}
inline uint32_t bus_read32(const void* image, uint32_t address)
{
    return bus_word_detail::load<uint32_t>(image, address);
}
inline uint64_t bus_read64(const void* image, uint32_t address)
{
    return bus_word_detail::load<uint64_t>(image, address);
}
inline void bus_write8(void* image, uint32_t address, uint8_t value) { bus_word_detail::store(image, address, value); }
inline void bus_write16(void* image, uint32_t address, uint16_t value)
{
    bus_word_detail::store(image, address, value);
}
inline void bus_write32(void* image, uint32_t address, uint32_t value)
{
    bus_word_detail::store(image, address, value);
}
inline void bus_write64(void* image, uint32_t address, uint64_t value)
{
    bus_word_detail::store(image, address, value);
}
