/*
 * Works out window sizes in pixels and lowers a scale until its window leaves room on the desktop.
 * The stored setting and the largest scale on offer go through the same fitting, so both obey one
 * limit.
 */
#include "frontend/host/window_size.h"

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"

window_size fe_window_size(int32_t picture_height, double aspect, int32_t scale, int32_t rotation)
{
    const int32_t side = scale * picture_height;
    // Adding 0.5 before the cast rounds to nearest: a side of 448 at aspect 1.3333 gives 597.3, so
    // 597.
    const int32_t other = static_cast<int32_t>(side * aspect + 0.5);
    if (rotation & 1)
        return {side, other};
    return {other, side};
}

window_size fe_fit_window(int32_t picture_height, double aspect, int32_t* scale, int32_t rotation, int32_t desktop_w,
                          int32_t desktop_h)
{
    window_size size = fe_window_size(picture_height, aspect, *scale, rotation);
    // On a 1920 x 1080 desktop 1880 x 1000 still fits, while a width of 1881 or a height of 1001
    // costs a step. Scale 1 is kept even if too large.
    while (*scale > 1 && (size.w >= desktop_w - 39 || size.h >= desktop_h - 79)) {
        --*scale;
        size = fe_window_size(picture_height, aspect, *scale, rotation);
    }
    return size;
}

namespace {

// scale fitted to the desktop of the window's display; scale itself when the
// desktop cannot be read.
int32_t fitted_scale(int32_t scale)
{
    int display = fe.window ? SDL_GetWindowDisplayIndex(fe.window) : 0;
    SDL_DisplayMode desktop;
    // Only the local copy of scale is lowered; the callers decide whether to store it.
    if (fe_seams.desktop_mode(display < 0 ? 0 : display, &desktop) == 0)
        fe_fit_window(fe.adapter->height, fe.adapter->aspect, &scale, fe.settings.rotation, desktop.w, desktop.h);
    return scale;
}

}  // namespace

void fe_fit_window_scale() { fe.settings.window_scale = fitted_scale(fe.settings.window_scale); }

int32_t fe_window_scale_limit() { return fitted_scale(WINDOW_SCALE_MAX); }
