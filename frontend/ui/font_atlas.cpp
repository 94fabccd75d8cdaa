/*
 * Inflates compressed coverage maps into two SDL textures, one for general use and one for small
 * text, and picks between them by text size. Both textures are held in file-level pointers that
 * initialising replaces and freeing resets to null. Only the first is required: without the small
 * one, every size is served from the main atlas.
 */
#include "frontend/ui/font_atlas.h"

#include <cstdlib>
#include <initializer_list>

#include <SDL.h>

#include "platform/deflate_stream.h"

namespace {

SDL_Texture* atlas_texture = nullptr;
SDL_Texture* small_atlas_texture = nullptr;

// One ARGB word per coverage byte: white ink with the coverage as alpha.
uint32_t* expand_coverage(const uint8_t* stream, size_t size, size_t bytes)
{
    uint8_t* coverage = static_cast<uint8_t*>(std::malloc(bytes));
    if (!coverage)
        return nullptr;
    const bool whole = zlib_inflate_exact(stream, size, coverage, bytes);
    uint32_t* words = whole ? static_cast<uint32_t*>(std::malloc(bytes * 4)) : nullptr;
    // White ink lets a colour modulation tint the glyph freely; coverage 0x80 becomes 0x80FFFFFF,
    // half-opaque white.
    if (words)
        for (size_t i = 0; i < bytes; ++i)
            words[i] = uint32_t(coverage[i]) << 24 | 0x00FFFFFFu;
    std::free(coverage);
    return words;
}

// The texture of one atlas, or null when its stream is damaged or the
// texture cannot be made.
SDL_Texture* make_atlas_texture(SDL_Renderer* renderer, const uint8_t* stream, size_t size, int width, int height)
{
    uint32_t* words = expand_coverage(stream, size, size_t(width) * size_t(height));
    if (!words)
        return nullptr;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture) {
        // The pitch is in bytes, four for each ARGB pixel.
        SDL_UpdateTexture(texture, nullptr, words, width * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    std::free(words);
    return texture;
}

}  // namespace

bool font_atlas_init_from(SDL_Renderer* renderer, const uint8_t* stream, size_t size)
{
    // Releasing first keeps a repeated initialisation from leaking the earlier textures; if the
    // new stream then fails, no old atlas remains.
    font_atlas_free();
    atlas_texture = make_atlas_texture(renderer, stream, size, FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT);
    // A failure here leaves the small texture null without failing the initialisation.
    if (atlas_texture)
        small_atlas_texture = make_atlas_texture(renderer, font_small_atlas_zlib, font_small_atlas_zlib_size,
                                                 FONT_SMALL_ATLAS_WIDTH, FONT_SMALL_ATLAS_HEIGHT);
    return atlas_texture != nullptr;
}

bool font_atlas_init(SDL_Renderer* renderer)
{
    return font_atlas_init_from(renderer, font_atlas_zlib, font_atlas_zlib_size);
}

void font_atlas_free()
{
    // Going through the variables' addresses lets the loop null them, so a second call destroys
    // nothing.
    for (SDL_Texture** texture : {&atlas_texture, &small_atlas_texture}) {
        if (*texture)
            SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
}

SDL_Texture* font_atlas_texture() { return atlas_texture; }

font_face font_face_for_size(int size)
{
    if (atlas_texture && small_atlas_texture && size <= FONT_SMALL_UP_TO)
        return {small_atlas_texture, font_small_glyphs, FONT_SMALL_SIZE};
    return {atlas_texture, font_glyphs, FONT_NATIVE_SIZE};
}
