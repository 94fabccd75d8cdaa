/*
 * Keeps two capped lists of rectangles in the shared fe.taken and finds a height at which a box
 * clears the listed areas. A search sees only the areas taken since the last clear, so the order
 * of drawing matters; panels play no part in it.
 */
#include "frontend/ui/screen_areas.h"

#include "frontend/base/frontend_state.h"

void screen_areas_clear()
{
    fe.taken.count = 0;
    fe.taken.panel_count = 0;
}

void screen_panel_add(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (fe.taken.panel_count < SCREEN_PANEL_MAX && w > 0 && h > 0)
        fe.taken.panel[fe.taken.panel_count++] = SDL_Rect{x, y, w, h};
}

void screen_area_take(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (fe.taken.count < SCREEN_AREA_MAX && w > 0 && h > 0)
        fe.taken.area[fe.taken.count++] = SDL_Rect{x, y, w, h};
}

int32_t screen_area_clear_y(int32_t x, int32_t y, int32_t w, int32_t h, bool upward, int32_t gap)
{
    // Each move passes one area for good, the box only ever moving one way.
    for (int32_t moves = 0; moves <= fe.taken.count; moves++) {
        const SDL_Rect box{x, y, w, h};
        const SDL_Rect* met = nullptr;
        for (int32_t i = 0; i < fe.taken.count && !met; i++)
            if (SDL_HasIntersection(&box, &fe.taken.area[i]))
                met = &fe.taken.area[i];
        if (!met)
            break;
        // With a gap of 4, a box 10 high that meets an area spanning y 100 to 120 moves to 124, or
        // to 86 when upward.
        y = upward ? met->y - gap - h : met->y + met->h + gap;
    }
    return y;
}
