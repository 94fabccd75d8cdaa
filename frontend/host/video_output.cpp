/*
 * Carries a frame from the adapter to the renderer in separate steps that share the buffers and
 * textures in fe. Fetching fills frame_xrgb, updating grades it into frame_graded and uploads
 * that, and placing draws the texture with its overlays. video_create_picture must succeed before
 * the first fetch, since the buffers are written without a test. Overlays are made when first
 * drawn and kept until their inputs change or the picture is resized.
 */
#include "frontend/host/video_output.h"

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "frontend/host/crt_effects.h"
#include "frontend/base/frontend_state.h"
#include "frontend/host/picture_layout.h"

namespace {

size_t picture_pixels() { return size_t(fe.adapter->width) * size_t(fe.adapter->height); }

void destroy(SDL_Texture*& texture)
{
    if (texture)
        SDL_DestroyTexture(texture);
    // Cleared through the reference, so that the null tests elsewhere see the texture as gone and
    // a second destroy does nothing.
    texture = nullptr;
}

// A static ARGB8888 texture filled by fill(texels); null when SDL or the
// temporary buffer fails.
template <typename Fill>
SDL_Texture* static_texture(int width, int height, Fill&& fill)
{
    SDL_Texture* texture =
        SDL_CreateTexture(fe.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!texture)
        return nullptr;
    uint32_t* texels = static_cast<uint32_t*>(std::malloc(size_t(width) * height * 4));
    if (!texels) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    fill(texels);
    // The pitch is in bytes, four to a texel. SDL has taken the texels when the call returns, so
    // the buffer can be freed at once.
    SDL_UpdateTexture(texture, nullptr, texels, width * 4);
    std::free(texels);
    return texture;
}

void draw_turned(SDL_Texture* texture, const SDL_Rect& rect)
{
    // The null centre turns the texture about the middle of rect, which the layout functions count
    // on when they centre an unturned rectangle.
    SDL_RenderCopyEx(fe.renderer, texture, nullptr, &rect, fe.settings.rotation * 90.0, nullptr, SDL_FLIP_NONE);
}

}  // namespace

void fe_fetch_frame()
{
    const game_adapter* adapter = fe.adapter;
    // An adapter with both getters is asked for XRGB8888 only; with neither, frame_xrgb keeps its
    // last content.
    if (adapter->get_frame_xrgb8888) {
        adapter->get_frame_xrgb8888(fe.frame_xrgb);
    } else if (adapter->get_frame_rgb555) {
        adapter->get_frame_rgb555(fe.frame_rgb555);
        widen_rgb555(fe.frame_rgb555, fe.frame_xrgb, picture_pixels());
    }
}

void video_update_texture()
{
    // The table is rebuilt only here, so whoever changes brightness or gamma must set the flag for
    // the change to show.
    if (fe.gamma_lut_dirty) {
        build_gamma_lut(fe.gamma_lut, fe.settings.brightness, fe.settings.gamma);
        fe.gamma_lut_dirty = 0;
    }
    grade_picture(fe.frame_xrgb, fe.frame_graded, picture_pixels(), fe.gamma_lut);
    if (fe.picture_texture)
        SDL_UpdateTexture(fe.picture_texture, nullptr, fe.frame_graded, fe.adapter->width * 4);
}

void video_place_picture(int area_width, int area_height, bool dim)
{
    if (!fe.picture_texture)
        return;
    const picture_geometry geometry{fe.adapter->width,      fe.adapter->height,      fe.adapter->aspect,
                                    fe.settings.scale_mode, fe.settings.aspect_mode, fe.settings.rotation};
    const SDL_Rect rect = picture_rect_in_area(geometry, area_width, area_height);
    // The modulation stays with the texture between draws, so full brightness has to be set again
    // after a dimmed one. 90 of 255 leaves about 35 percent of red and green, 100 about 39 percent
    // of blue.
    if (dim)
        SDL_SetTextureColorMod(fe.picture_texture, 90, 90, 100);
    else
        SDL_SetTextureColorMod(fe.picture_texture, 255, 255, 255);
    draw_turned(fe.picture_texture, rect);
    if (fe.settings.scanlines > 0) {
        video_update_overlays(rect);
        if (fe.scanline_texture) {
            SDL_SetTextureAlphaMod(fe.scanline_texture, Uint8(scanline_alpha(fe.settings.scanlines)));
            draw_turned(fe.scanline_texture, rect);
        }
    }
    if (fe.settings.mask > 0) {
        // Needed for a mask without scanlines. When the scanline branch has already made the call,
        // the matching cache ends this one early.
        video_update_overlays(rect);
        if (fe.mask_texture)
            draw_turned(fe.mask_texture, rect);
    }
}

void video_update_overlays(const SDL_Rect& rect)
{
    // Depends on the picture height alone and is stretched over the rectangle when drawn, so a new
    // window size does not rebuild it. A height of 240 gives 1x480 texels.
    if (!fe.scanline_texture) {
        const int height = fe.adapter->height;
        fe.scanline_texture =
            static_texture(1, 2 * height, [&](uint32_t* texels) { fill_scanline_texels(texels, height); });
        if (fe.scanline_texture) {
            SDL_SetTextureBlendMode(fe.scanline_texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(fe.scanline_texture, SDL_ScaleModeLinear);
        }
    }
    const int mask = fe.settings.mask, strength = fe.settings.mask_strength;
    // With the mask off, the old texture and its cache entry are left as they are, so switching
    // the same mask on again at the same size reuses it.
    if (mask == 0
        || (fe.mask_cache[0] == rect.w && fe.mask_cache[1] == rect.h && fe.mask_cache[2] == mask
            && fe.mask_cache[3] == strength))
        return;
    // Remembered even when the texture cannot be made, so that no new
    // attempt is made before the rectangle or the settings change.
    fe.mask_cache[0] = rect.w;
    fe.mask_cache[1] = rect.h;
    fe.mask_cache[2] = mask;
    fe.mask_cache[3] = strength;
    destroy(fe.mask_texture);
    fe.mask_texture = static_texture(
        rect.w, rect.h, [&](uint32_t* texels) { fill_mask_texels(texels, rect.w, rect.h, mask, strength); });
    // Multiplies what is already drawn by the texels, so a white texel changes nothing and a
    // darker one dims.
    if (fe.mask_texture)
        SDL_SetTextureBlendMode(fe.mask_texture, SDL_BLENDMODE_MOD);
}

void ui_draw_fitted_texture(SDL_Texture* texture, int x, int y, int w, int h)
{
    const SDL_Rect rect = fitted_picture_rect(x, y, w, h, fe.adapter->aspect, fe.settings.rotation);
    draw_turned(texture, rect);
}

bool video_create_picture()
{
    // Compared by pixel count, not by width and height apart: 320x240 is 76800 and 384x224 is
    // 86016, so room is made for 86016.
    size_t largest = picture_pixels();
    if (fe.set)
        for (int32_t i = 0; i < fe.set->count; ++i) {
            const game_adapter& a = fe.set->adapters[i];
            if (size_t(a.width) * size_t(a.height) > largest)
                largest = size_t(a.width) * size_t(a.height);
        }
    // Lets the function be called again without leaking the earlier buffers; freeing null ones is
    // harmless.
    video_free_buffers();
    fe.frame_xrgb = static_cast<uint32_t*>(std::calloc(largest, sizeof(uint32_t)));
    fe.frame_rgb555 = static_cast<uint16_t*>(std::calloc(largest, sizeof(uint16_t)));
    fe.frame_graded = static_cast<uint32_t*>(std::calloc(largest, sizeof(uint32_t)));
    // One failed allocation gives up all three, so the buffers exist together or not at all.
    if (!fe.frame_xrgb || !fe.frame_rgb555 || !fe.frame_graded) {
        video_free_buffers();
        return false;
    }
    return video_resize_picture();
}

bool video_resize_picture()
{
    video_destroy_textures();
    // The mask texture is gone, so its cache entry must go too; a match would skip the rebuild and
    // leave no mask. Zeros cannot match, because mask 0 returns before the comparison matters.
    for (int32_t& v : fe.mask_cache)
        v = 0;
    fe.gamma_lut_dirty = 1;
    fe.picture_texture = SDL_CreateTexture(fe.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           fe.adapter->width, fe.adapter->height);
    video_apply_filter();
    return fe.picture_texture != nullptr;
}

void video_clear_picture()
{
    // Only the working picture's pixels are cleared, not the whole buffer. Black still passes
    // through the grading table, which maps 0 to 0.
    std::memset(fe.frame_xrgb, 0, picture_pixels() * sizeof(uint32_t));
    video_update_texture();
}

void video_apply_filter()
{
    if (!fe.picture_texture)
        return;
    // Draws already queued are sent with the scaling they were queued under.
    SDL_RenderFlush(fe.renderer);
    SDL_SetTextureScaleMode(fe.picture_texture, fe.settings.filter == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // The GL renderers bind the texture to change its scaling without noting
    // it, so the next draw of the texture they take as bound (the font atlas,
    // in a menu without a game) would sample the picture. Uploading the same
    // picture again makes them bind afresh.
    if (fe.frame_graded)
        SDL_UpdateTexture(fe.picture_texture, nullptr, fe.frame_graded, fe.adapter->width * 4);
}

void video_destroy_textures()
{
    // Must run while the renderer still exists, since SDL frees a renderer's textures along with
    // it.
    destroy(fe.picture_texture);
    destroy(fe.scanline_texture);
    destroy(fe.mask_texture);
}

void video_free_buffers()
{
    std::free(fe.frame_xrgb);
    std::free(fe.frame_rgb555);
    std::free(fe.frame_graded);
    // Nulled so that a repeated call is harmless and video_apply_filter skips its upload.
    fe.frame_xrgb = nullptr;
    fe.frame_rgb555 = nullptr;
    fe.frame_graded = nullptr;
}
