/*
 * Fills the table of host calls with SDL's clock, delay, keyboard and display-mode functions; code
 * calling through fe_seams gets whatever entry the table holds then.
 */
#include "frontend/host_seams.h"

static uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
static uint64_t sdl_counter_frequency() { return SDL_GetPerformanceFrequency(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }
static const uint8_t* sdl_keyboard_state() { return SDL_GetKeyboardState(nullptr); }

fe_host_seams fe_seams = {
    sdl_counter,         sdl_counter_frequency,  sdl_delay,
    sdl_keyboard_state,  SDL_GetDesktopDisplayMode, SDL_GetCurrentDisplayMode,
    nullptr,             nullptr,
};
