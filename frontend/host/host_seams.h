// The frontend's few contacts with the host that tests replace: the clock,
// sleeping, the keyboard state, display modes, the audio spec asked of the
// device and the playback devices listed, plus a hook at the start of every
// pass of the main loop. They default to the media library's own calls and
// live outside frontend_state, so they survive the entry's zeroing.
#pragma once

#include <SDL.h>

#include <cstdint>

struct fe_host_seams {
    uint64_t (*counter)();            // performance counter ticks
    uint64_t (*counter_frequency)();  // ticks a second
    void (*delay)(uint32_t ms);
    const uint8_t* (*keyboard_state)();                       // 512 key flags indexed by scancode
    int (*desktop_mode)(int display, SDL_DisplayMode* mode);  // 0 on success
    int (*current_mode)(int display, SDL_DisplayMode* mode);  // 0 on success
    void (*adjust_audio_spec)(SDL_AudioSpec* desired);        // may change the request; none by default
    void (*pass_hook)();                                      // start of each pass; none by default
    int (*audio_device_count)();                              // playback devices listed
    const char* (*audio_device_name)(int index);              // may be null
};

extern fe_host_seams fe_seams;
