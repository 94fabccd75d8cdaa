// SDL's software renderer over an ARGB8888 surface: drawing without a
// display, with the pixels readable after every call.
#pragma once

#include <cstdint>

#include <SDL.h>
#include <gtest/gtest.h>

class software_canvas {
public:
    bool open(int w, int h)
    {
        width = w;
        height = h;
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (renderer)
            clear(0xFF000000);
        return renderer != nullptr;
    }
    void close()
    {
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
        renderer = nullptr;
        surface = nullptr;
    }

    // Fills the whole surface with an ARGB8888 word, past the renderer.
    void clear(uint32_t argb)
    {
        SDL_RenderFlush(renderer);
        SDL_FillRect(surface, nullptr, argb);
    }
    // The ARGB8888 word at (x, y), after everything queued has been drawn.
    uint32_t pixel(int x, int y)
    {
        SDL_RenderFlush(renderer);
        return static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x];
    }
    // Count of pixels that differ from the ARGB word inside a rectangle.
    int pixels_unlike(uint32_t argb, int x0, int y0, int w, int h)
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += pixel(x, y) != argb;
        return n;
    }

    int width = 0, height = 0;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

class software_renderer_test : public ::testing::Test, protected software_canvas {
protected:
    void SetUp() override { ASSERT_TRUE(open(400, 300)) << SDL_GetError(); }
    void TearDown() override { close(); }
};
