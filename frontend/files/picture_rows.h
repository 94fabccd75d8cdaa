// Turning the fetched picture into the RGB rows that PNG files hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills out with the XRGB8888 picture (width x height, red in bits 16-23) as
// rows of red, green and blue bytes, turned clockwise by quarter_turns
// (taken modulo 4), as the picture is shown: an odd number of turns gives
// rows height pixels wide, width rows high. out holds width x height x 3 bytes.
void picture_to_rgb_rows(const uint32_t* xrgb, int width, int height, int quarter_turns, uint8_t* out);
