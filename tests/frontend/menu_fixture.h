// The menus on SDL's software renderer at 1280 x 760 (one unit, one pixel),
// with the test adapter as the working adapter, a fake clock, and events
// pushed into SDL's queue and handled as the main loop hands them on.
#pragma once

#include <SDL.h>

#include <cstdlib>

#include "frontend/ui/font_atlas.h"
#include "frontend/app/frame_render.h"
#include "frontend/host/host_seams.h"
#include "frontend/ui/menu_input.h"
#include "frontend/ui/menu_system.h"
#include "frontend_fixture.h"
#include "software_renderer.h"

inline uint64_t menu_clock_us;

class menu_test : public frontend_test, protected software_canvas {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_TRUE(open(1280, 760)) << SDL_GetError();
        ASSERT_TRUE(font_atlas_init(renderer));
        saved_seams = fe_seams;
        menu_clock_us = 1'000'000;
        fe_seams.counter = [] { return menu_clock_us; };
        fe_seams.counter_frequency = [] { return uint64_t(1'000'000); };
        fe.working_adapter = test_adapter_editions()[0];
        fe.adapter = &fe.working_adapter;
        fe.renderer = renderer;
        fe.output_width = width;
        fe.output_height = height;
        fe.ui_scale = 100;
    }
    void TearDown() override
    {
        if (fe.glow_texture)
            SDL_DestroyTexture(fe.glow_texture);
        if (fe.picture_texture)
            SDL_DestroyTexture(fe.picture_texture);
        font_atlas_free();
        close();
        SDL_Quit();
        fe_seams = saved_seams;
        frontend_test::TearDown();
    }

    static void advance_ms(double ms) { menu_clock_us += uint64_t(ms * 1000.0); }

    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void push_key(int scancode, bool repeat = false)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_Scancode(scancode);
        e.key.repeat = repeat;
        push(e);
    }
    static void push_button(int button)
    {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = uint8_t(button);
        push(e);
    }
    static void push_axis(int axis, int value)
    {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = uint8_t(axis);
        e.caxis.value = int16_t(value);
        push(e);
    }
    static void push_motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    static void push_click(int x, int y, int button = SDL_BUTTON_LEFT)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = uint8_t(button);
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    static void push_wheel(int amount)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = amount;
        push(e);
    }

    // The pass's events handed on as the main loop does: to the key capture
    // while it is on top, else to the menu while it is shown.
    static void gather_input()
    {
        menu_input_begin_pass();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (fe.menu_active && fe.menu.depth > 0 && menu_top() == screen_capture)
                menu_capture_event(&e);
            else if (fe.menu_active)
                menu_input_event(&e);
        }
    }
    // One pass: events, then a rendered frame.
    static void pass()
    {
        gather_input();
        fe_render();
    }

    // Within a tolerance on each channel of two ARGB words.
    static bool near(uint32_t argb, uint32_t expected, int tolerance = 3)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int(argb >> shift & 0xFF), b = int(expected >> shift & 0xFF);
            if (std::abs(a - b) > tolerance)
                return false;
        }
        return true;
    }

    fe_host_seams saved_seams;
};
