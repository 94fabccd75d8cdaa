// 16-bit units of a RAM image in the layout of emulated memory: 64-bit host
// words each holding eight big-endian bus bytes, so the halfword at bus
// address a is unit ((a AND mask) >> 1) XOR 3. The AND makes an address past
// the end continue at the start. Accessed bytewise: the images are owned by
// others as other types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline size_t ram_word_index(uint64_t mask, uint32_t address)
{
    return size_t(((address & mask) >> 1) ^ 3);
}

inline uint16_t ram_word_read(const void* ram, uint64_t mask, uint32_t address)
{
    uint16_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(ram) + 2 * ram_word_index(mask, address),
                sizeof value);
    return value;
}

inline void ram_word_write(void* ram, uint64_t mask, uint32_t address, uint16_t value)
{
    std::memcpy(static_cast<unsigned char*>(ram) + 2 * ram_word_index(mask, address), &value,
                sizeof value);
}
