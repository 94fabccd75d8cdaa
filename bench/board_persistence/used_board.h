// A board whose memory is in use, for the benchmarks of saving and loading:
// main RAM in 4 KB pages of zeros, small numbers, pointers into RAM and
// noise, and a third of the video tiles holding sprites (runs of a few
// colours between transparent gaps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "board/board_state.h"

// A third of the tiles drawn as sprites: runs of a few colours between
// transparent (zero) gaps.
inline void draw_sprite_tiles(board_state& b, std::mt19937& rng)
{
    for (uint32_t tile = 0; tile < uint32_t(EP1C12_TILE_COUNT); tile += 3) {
        uint32_t* origin =
            b.blitter.vram->pixels + size_t(tile / 256) * 32 * EP1C12_VRAM_WIDTH + size_t(tile % 256) * 32;
        for (int y = 0; y < 32; ++y) {
            uint32_t* row = origin + size_t(y) * EP1C12_VRAM_WIDTH;
            for (int x = 0; x < 32;) {
                const int run = 1 + int(rng() % 12);
                const uint32_t colour = rng() % 3 == 0 ? 0 : 0x20000000 | (rng() % 16) * 0x00111111;
                for (int i = 0; i < run && x < 32; ++i, ++x)
                    row[x] = colour;
            }
        }
        const int32_t x = int32_t(tile % 256) * 32, y = int32_t(tile / 256) * 32;
        ep1c12_mark_dirty(b.blitter, x, y, x + 31, y + 31);
    }
}

// Main RAM in 4 KB pages of zeros, small numbers, pointers into RAM and noise.
inline void fill_used_ram(board_state& b, std::mt19937& rng)
{
    const auto word = [&rng](uint32_t kind) -> uint64_t {
        switch (kind) {
        case 0: return 0;
        case 1: return rng() % 200;
        case 2: return 0x0C000000u | (rng() & 0xFFFFFCu);
        default: return rng();
        }
    };
    for (uint32_t page = 0; page < BOARD_RAM_SIZE / 4096; ++page) {
        uint64_t* words = b.ram + size_t(page) * 512;
        const uint32_t kind = rng() % 4;
        for (int i = 0; i < 512; ++i) {
            const uint64_t low = word(kind);
            words[i] = word(kind) << 32 | low;
        }
    }
}
