// The frame tests' shared set-up on the software renderer at 1280 x 760: a
// picture of one colour, a running game, a menu stack, colour probes.
#pragma once

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "frontend/screens/gadgets.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/ui_draw.h"
#include "menu_fixture.h"

inline constexpr uint32_t ARGB_BLACK = 0xFF000000;
inline constexpr uint32_t ARGB_GREEN = 0xFF00FF00;
inline constexpr uint32_t ARGB_AZURE = 0xFF409CFF;  // the default accent

class FrameRender : public menu_test {
protected:
    // A picture of one colour, placed fitted: x 133 to 1146 over the full height.
    void make_picture(uint32_t argb)
    {
        if (!fe.picture_texture)
            fe.picture_texture =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
        ASSERT_NE(fe.picture_texture, nullptr);
        std::vector<uint32_t> pixels(320 * 240, argb);
        SDL_UpdateTexture(fe.picture_texture, nullptr, pixels.data(), 320 * 4);
    }
    void start_game()
    {
        fe.running = 1;
        fe.rom_loaded = 1;
    }
    void show_menu(std::initializer_list<int32_t> ids)
    {
        fe.menu_active = 1;
        fe.menu.depth = 0;
        for (int32_t id : ids)
            fe.menu.ids[fe.menu.depth++] = id;
    }
    static int green(uint32_t argb) { return int(argb >> 8 & 0xFF); }
};
