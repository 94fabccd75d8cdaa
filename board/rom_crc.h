// CRC-32 of ROM data, the checksum of zip archives (zlib's crc32: start
// from 0, continue from an earlier result): the seam's crc32_update, under
// the name the ROM readers use.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t rom_crc32(uint32_t crc, const uint8_t* data, size_t size);
