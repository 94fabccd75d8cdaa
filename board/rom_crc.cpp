/*
 * Forwards to crc32_update unchanged, so a running checksum can be continued.
 */
#include "board/rom_crc.h"

#include "platform/deflate_stream.h"

uint32_t rom_crc32(uint32_t crc, const uint8_t* data, size_t size) { return crc32_update(crc, data, size); }
