/*
 * Hands out another reference to the already loaded libX11, under SDL's x11 driver only.
 */
#include "frontend/host/x_library.h"

#include <SDL.h>

#include <dlfcn.h>

void* x_library_open()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0)
        return nullptr;
    return dlopen("libX11.so.6", RTLD_NOLOAD | RTLD_NOW);
}
