// A minimal PNG writer: 8-bit truecolour, not interlaced, one IDAT chunk, no
// ancillary chunks.
#pragma once

#include <cstdint>

// Writes rows of 3 bytes a pixel (red, green, blue), top to bottom without
// padding, as a PNG file through the atomic file writer; true when the file
// is in place. Nothing is left behind on failure.
bool write_png(const char* path, const uint8_t* rgb, int width, int height);
