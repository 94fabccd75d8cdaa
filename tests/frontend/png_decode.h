// Reads a PNG file back with libpng, CRC checks on for every chunk.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

// Decodes a PNG through libpng into a plain struct, so that tests can compare header fields and
// pixels. decode_png sets ok last, after the end of the file was read, so the other fields mean
// nothing unless ok is true.
struct decoded_png {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<uint8_t> rgb;  // rows as stored, 3 bytes a pixel for truecolour
};

inline decoded_png decode_png(const std::string& path)
{
    decoded_png out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    // libpng reports an error by jumping back here with a non-zero value, which skips the block
    // and goes on to the clean-up with ok still false.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_init_io(png, file);
        png_read_info(png, info);
        out.width = png_get_image_width(png, info);
        out.height = png_get_image_height(png, info);
        out.bit_depth = png_get_bit_depth(png, info);
        out.colour_type = png_get_color_type(png, info);
        out.interlace = png_get_interlace_type(png, info);
        const size_t row_bytes = png_get_rowbytes(png, info);
        // Sized in full before the row pointers are taken, as a later resize could move the bytes
        // under them.
        out.rgb.resize(row_bytes * out.height);
        for (uint32_t r = 0; r < out.height; ++r)
            rows.push_back(out.rgb.data() + r * row_bytes);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        out.ok = true;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return out;
}
