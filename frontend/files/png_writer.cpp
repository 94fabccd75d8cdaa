/*
 * Builds a whole PNG in memory and hands it to write_file_atomic in one piece. The rows are first
 * copied with a filter byte ahead of each, that copy is compressed, and the result is laid out as
 * signature, IHDR, one IDAT and IEND. Each failure returns false once the buffers obtained so far
 * are freed.
 */
#include "frontend/files/png_writer.h"

#include <cstdlib>
#include <cstring>

#include "platform/deflate_stream.h"
#include "platform/platform_files.h"

namespace {

constexpr uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t CHUNK_OVERHEAD = 12;  // length, type, CRC
constexpr size_t HEADER_DATA = 13;

// Big-endian, as PNG stores its numbers: 640 becomes 00 00 02 80. The returned end lets calls be
// chained.
uint8_t* put_u32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
    return p + 4;
}

// Lays out one chunk at p (length, type, data, CRC over type and data) and
// returns the end.
uint8_t* put_chunk(uint8_t* p, const char type[4], const uint8_t* data, size_t length)
{
    p = put_u32(p, uint32_t(length));
    // The CRC covers the type but not the length, so its starting point is kept here.
    uint8_t* typed = p;
    std::memcpy(p, type, 4);
    // IEND comes with a null pointer and length 0, which must not reach memcpy.
    if (length)
        std::memcpy(p + 4, data, length);
    p += 4 + length;
    return put_u32(p, crc32_update(0, typed, 4 + length));
}

}  // namespace

bool write_png(const char* path, const uint8_t* rgb, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    const size_t row_bytes = size_t(width) * 3;
    const size_t filtered_size = size_t(height) * (row_bytes + 1);
    uint8_t* filtered = static_cast<uint8_t*>(std::malloc(filtered_size));
    if (!filtered)
        return false;
    for (size_t r = 0; r < size_t(height); ++r) {
        filtered[r * (row_bytes + 1)] = 0;  // filter type None
        std::memcpy(filtered + r * (row_bytes + 1) + 1, rgb + r * row_bytes, row_bytes);
    }

    const size_t bound = zlib_compress_bound(filtered_size);
    size_t packed_size = 0;
    uint8_t* packed = static_cast<uint8_t*>(std::malloc(bound));
    const bool compressed =
        packed && zlib_compress(filtered, filtered_size, packed, bound, &packed_size, deflate_level::compact);
    std::free(filtered);
    // 8 + 3 * 12 + 13 = 57 bytes besides the packed data. put_chunk checks no bounds, so a chunk
    // added below must be counted here too.
    const size_t file_size = sizeof png_signature + 3 * CHUNK_OVERHEAD + HEADER_DATA + packed_size;
    uint8_t* file = compressed ? static_cast<uint8_t*>(std::malloc(file_size)) : nullptr;
    if (!file) {
        std::free(packed);
        return false;
    }

    uint8_t header[HEADER_DATA];
    put_u32(put_u32(header, uint32_t(width)), uint32_t(height));
    header[8] = 8;   // bits per channel
    header[9] = 2;   // truecolour
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // not interlaced
    std::memcpy(file, png_signature, sizeof png_signature);
    uint8_t* p = put_chunk(file + sizeof png_signature, "IHDR", header, HEADER_DATA);
    p = put_chunk(p, "IDAT", packed, packed_size);
    put_chunk(p, "IEND", nullptr, 0);
    std::free(packed);

    const bool written = write_file_atomic(path, file, file_size) == 1;
    std::free(file);
    return written;
}
