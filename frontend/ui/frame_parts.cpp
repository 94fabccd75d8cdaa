/*
 * Starts a frame and draws the menu background and notice panels through the renderer in the
 * shared fe state. ui_begin_frame has to come first, because the drawing that follows takes its
 * dimensions from the output size and scale stored there. The loading card runs that whole
 * sequence itself and presents the result.
 */
#include "frontend/ui/frame_parts.h"

#include <SDL.h>

#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/ui/menu_system.h"
#include "frontend/ui/ui_draw.h"

uint32_t ui_with_alpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFF) | alpha << 24; }

void ui_begin_frame()
{
    SDL_Renderer* r = fe.renderer;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    fe.output_width = w;
    fe.output_height = h;
    fe.ui_scale = ui_scale_for(w, h);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
}

void ui_draw_menu_background()
{
    ui_fill_gradient(fe.renderer, 0, 0, fe.output_width, fe.output_height, 0xFF211714, 0xFF0C0807);
    ui_fill_rect(fe.renderer, 0, 0, fe.output_width, ui_units(3), ui_with_alpha(ui_accent_colour(), 200));
}

SDL_Point ui_notice_size(const char* text, int32_t size)
{
    // The text starts 8 units below the top, leaving about 10 beneath it, 3 of them for the accent
    // strip.
    return SDL_Point{ui_text_width(text, size) + ui_units(40), ui_line_height(size) + ui_units(18)};
}

void ui_draw_notice(const char* text, int32_t size, int32_t y)
{
    const int32_t W = fe.output_width, H = fe.output_height;
    const SDL_Point box = ui_notice_size(text, size);
    const int32_t bw = box.x, bh = box.y;
    const int32_t x = (W - bw) / 2;
    if (y < 0)
        y = (H - bh) / 2;
    ui_fill_rounded_rect(fe.renderer, x, y, bw, bh, ui_units(10), 0xE61A1210);
    ui_fill_rect(fe.renderer, x, y + bh - ui_units(3), bw, ui_units(3), ui_accent_colour());
    ui_draw_text(fe.renderer, text, W / 2, y + ui_units(8), size, 0xFFF6F2F0, ui_align_centre);
}

void fe_render_loading(const char* name)
{
    if (!fe.renderer)
        return;
    ui_begin_frame();
    ui_draw_menu_background();
    // The built-in font has no ellipsis character.
    char text[300];
    // A null name gives "Loading ...", and a long one is cut to fit the buffer.
    snprintf(text, sizeof text, "Loading %s...", name ? name : "");
    ui_draw_notice(text, ui_units(28), -1);
    SDL_RenderPresent(fe.renderer);
}
