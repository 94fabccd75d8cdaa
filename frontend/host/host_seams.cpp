/*
 * Binds the replaceable host calls to SDL through thin wrappers that fix their extra arguments;
 * the table is filled by position, so its order must follow the struct, and the two null hooks
 * must be tested before a call.
 */
#include "frontend/host/host_seams.h"

static uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
static uint64_t sdl_counter_frequency() { return SDL_GetPerformanceFrequency(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }
static const uint8_t* sdl_keyboard_state() { return SDL_GetKeyboardState(nullptr); }
static int sdl_audio_device_count() { return SDL_GetNumAudioDevices(0); }
static const char* sdl_audio_device_name(int index) { return SDL_GetAudioDeviceName(index, 0); }

// clang-format off
fe_host_seams fe_seams = {
    sdl_counter,         sdl_counter_frequency,  sdl_delay,
    sdl_keyboard_state,  SDL_GetDesktopDisplayMode, SDL_GetCurrentDisplayMode,
    nullptr,             nullptr,
    sdl_audio_device_count, sdl_audio_device_name,
};
// clang-format on
