#include "frontend/host/window_mode.h"

#include <SDL.h>

#include <algorithm>

#include "frontend/base/frontend_state.h"
#include "frontend/host/window_size.h"
#include "frontend/host/x_fullscreen.h"

namespace {

// Where no window manager carries out SDL's full screen, the window covers
// its display by itself; the place it had as a window is kept to give back
// (a window made full screen has none: it is then centred, as at start-up).
void enter_fullscreen()
{
    const int index = std::max(SDL_GetWindowDisplayIndex(fe.window), 0);
    SDL_Point place{int(SDL_WINDOWPOS_CENTERED_DISPLAY(index)), int(SDL_WINDOWPOS_CENTERED_DISPLAY(index))};
    if (!(SDL_GetWindowFlags(fe.window) & SDL_WINDOW_FULLSCREEN))
        SDL_GetWindowPosition(fe.window, &place.x, &place.y);
    SDL_Rect display;
    if (SDL_SetWindowFullscreen(fe.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0
        || SDL_GetDisplayBounds(index, &display) != 0 || !x_cover_display_unmanaged(fe.window, display))
        return;
    if (!fe.window_covers_display)
        fe.window_place = place;
    fe.window_covers_display = 1;
}

void leave_fullscreen()
{
    SDL_SetWindowFullscreen(fe.window, 0);
    const window_size size =
        fe_window_size(fe.adapter->height, fe.adapter->aspect, fe.settings.window_scale, fe.settings.rotation);
    SDL_SetWindowSize(fe.window, size.w, size.h);
    x_say_windowed_unmanaged(fe.window);
    if (fe.window_covers_display) {
        SDL_SetWindowPosition(fe.window, fe.window_place.x, fe.window_place.y);
        fe.window_covers_display = 0;
    }
}

}  // namespace

void fe_apply_window_mode()
{
    // SDL puts the pointer back at its last place in the window after a
    // change of full screen, a place elsewhere on the screen once the window
    // has moved or changed size; it goes back to where the player left it.
    SDL_Point pointer;
    SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
    if (fe.settings.fullscreen)
        enter_fullscreen();
    else
        leave_fullscreen();
    SDL_WarpMouseGlobal(pointer.x, pointer.y);
}

void fe_toggle_fullscreen()
{
    fe.settings.fullscreen = !fe.settings.fullscreen;
    fe_apply_window_mode();
}
