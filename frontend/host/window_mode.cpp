#include "frontend/host/window_mode.h"

#include <SDL.h>

#include "frontend/base/frontend_state.h"
#include "frontend/host/window_size.h"

void fe_apply_window_mode()
{
    SDL_SetWindowFullscreen(fe.window, fe.settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fe.settings.fullscreen) {
        const window_size size =
            fe_window_size(fe.adapter->height, fe.adapter->aspect, fe.settings.window_scale, fe.settings.rotation);
        SDL_SetWindowSize(fe.window, size.w, size.h);
    }
}

void fe_toggle_fullscreen()
{
    fe.settings.fullscreen = !fe.settings.fullscreen;
    fe_apply_window_mode();
}
