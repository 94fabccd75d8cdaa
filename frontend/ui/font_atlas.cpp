#include "frontend/ui/font_atlas.h"

#include <cstdlib>

#include <SDL.h>
#include <zlib.h>

namespace {

SDL_Texture* atlas_texture = nullptr;

// One ARGB word per coverage byte: white ink with the coverage as alpha.
uint32_t* expand_coverage(const uint8_t* stream, size_t size)
{
    uint8_t* coverage = static_cast<uint8_t*>(std::malloc(FONT_ATLAS_BYTES));
    if (!coverage)
        return nullptr;
    uLongf inflated = FONT_ATLAS_BYTES;
    const bool whole = uncompress(coverage, &inflated, stream, uLong(size)) == Z_OK && inflated == FONT_ATLAS_BYTES;
    uint32_t* words = whole ? static_cast<uint32_t*>(std::malloc(FONT_ATLAS_BYTES * 4)) : nullptr;
    if (words)
        for (size_t i = 0; i < FONT_ATLAS_BYTES; ++i)
            words[i] = uint32_t(coverage[i]) << 24 | 0x00FFFFFFu;
    std::free(coverage);
    return words;
}

}  // namespace

bool font_atlas_init_from(SDL_Renderer* renderer, const uint8_t* stream, size_t size)
{
    font_atlas_free();
    uint32_t* words = expand_coverage(stream, size);
    if (!words)
        return false;
    atlas_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, FONT_ATLAS_WIDTH,
                                      FONT_ATLAS_HEIGHT);
    if (atlas_texture) {
        SDL_UpdateTexture(atlas_texture, nullptr, words, FONT_ATLAS_WIDTH * 4);
        SDL_SetTextureBlendMode(atlas_texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(atlas_texture, SDL_ScaleModeLinear);
    }
    std::free(words);
    return atlas_texture != nullptr;
}

bool font_atlas_init(SDL_Renderer* renderer)
{
    return font_atlas_init_from(renderer, font_atlas_zlib, font_atlas_zlib_size);
}

void font_atlas_free()
{
    if (atlas_texture)
        SDL_DestroyTexture(atlas_texture);
    atlas_texture = nullptr;
}

SDL_Texture* font_atlas_texture() { return atlas_texture; }
