// Test helper: writes Layer II frames (ISO or the YMZ770's header) bit by
// bit from chosen or seeded-random allocation, scale factors and codes.
#pragma once

#include <cstdint>
#include <vector>

struct bit_writer {
    std::vector<uint8_t> bytes;
    int64_t bits = 0;

    void put(uint32_t value, int n);  // most significant bit first
    void pad_to_byte();
};

struct layer2_frame {
    bool chip = true;
    bool lsf = false;
    // Chip header: blocks = 3 b + v; table field 0-7.
    int chip_b = 12;
    int chip_v = 0;
    int table = 2;
    // ISO header (the table follows from these).
    int bitrate_index = 4;
    int protection_bit = 1;
    int rate_field = 2;
    int mode = 3;  // 3 one channel, 1 joint stereo, 0 stereo
    int mode_extension = 0;
    // Content: -1 draws each value from the seed.
    int alloc_code = -1;
    int scfsi = -1;
    int scale_index = -1;
    int code = -1;  // sample code, or grouped codeword
    uint32_t seed = 1;
};

// Writes the frame; returns its allocation table (-1 for a refused header,
// after which nothing but the header is written).
int write_frame(bit_writer& out, const layer2_frame& frame);

// A buffer of the given frames one after another, byte aligned at the end.
std::vector<uint8_t> frames_image(const std::vector<layer2_frame>& frames);
