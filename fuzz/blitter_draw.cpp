// The draw decoder: ten command words, a clip and pixels for the source
// rectangle come from the input; the command is decoded and drawn over
// video memory that holds what earlier inputs left.
#include <algorithm>
#include <cstring>

#include "blitter/draw_command.h"
#include "blitter/pixel_bitmap.h"
#include "fuzz/fuzz_check.h"

namespace {

uint16_t word_at(const uint8_t* data, size_t i) { return uint16_t(data[2 * i] << 8 | data[2 * i + 1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t HEADER_BYTES = 2 * BLIT_DRAW_WORDS + 8;
    if (size < HEADER_BYTES)
        return 0;
    static pixel_bitmap& vram = *new pixel_bitmap(8192, 4096);
    uint16_t words[BLIT_DRAW_WORDS];
    for (size_t i = 0; i < BLIT_DRAW_WORDS; ++i)
        words[i] = word_at(data, i);
    const blit_cmd_draw cmd = blit_decode_draw(words);
    fuzz_require(cmd.width >= 1 && cmd.width <= 8192 && cmd.height >= 1 && cmd.height <= 4096, "decoded size");
    fuzz_require(cmd.src_x < 8192 && cmd.src_y < 4096, "decoded source");
    const blit_draw_routine routine = blit_choose_routine(cmd);
    fuzz_require((routine.copy != nullptr) != (routine.kernel != nullptr), "exactly one routine");

    clip_rect clip;
    clip.min_x = word_at(data, 10) % 8192;
    clip.max_x = std::max<int32_t>(clip.min_x, word_at(data, 11) % 8192);
    clip.min_y = word_at(data, 12) % 4096;
    clip.max_y = std::max<int32_t>(clip.min_y, word_at(data, 13) % 4096);

    // Up to 64 x 64 source pixels from the rest of the input, wrapping.
    const uint8_t* pixels = data + HEADER_BYTES;
    const size_t pixel_count = (size - HEADER_BYTES) / 4;
    for (size_t i = 0; i < std::min<size_t>(pixel_count, 64 * 64); ++i) {
        const size_t x = (cmd.src_x + i % 64) % 8192, y = (cmd.src_y + i / 64) % 4096;
        std::memcpy(&vram.pixels[y * size_t(vram.pitch) + x], pixels + 4 * i, 4);
    }
    blit_draw(vram, clip, cmd);
    return 0;
}
