#include "frontend/host/display_loss.h"

#include <dlfcn.h>
#include <unistd.h>

#include "frontend/host/x_library.h"

namespace {

// Xlib's I/O error handler, int (*)(Display*), and its setter; the display
// is not looked into here.
using x_io_error_handler = int (*)(void* display);
using x_set_io_error_handler = x_io_error_handler (*)(x_io_error_handler handler);

void* x_library = nullptr;
x_set_io_error_handler set_io_error_handler = nullptr;
x_io_error_handler previous_handler = nullptr;
void (*lost_callback)() = nullptr;

// Never returns: the X library ends the process when its handler does.
int on_connection_lost(void*)
{
    if (lost_callback)
        lost_callback();
    _exit(1);
}

}  // namespace

void display_loss_watch(void (*on_lost)())
{
    lost_callback = on_lost;
    if (x_library)
        return;
    x_library = x_library_open();
    if (!x_library)
        return;
    set_io_error_handler = reinterpret_cast<x_set_io_error_handler>(dlsym(x_library, "XSetIOErrorHandler"));
    if (!set_io_error_handler) {
        dlclose(x_library);
        x_library = nullptr;
        return;
    }
    previous_handler = set_io_error_handler(on_connection_lost);
}

void display_loss_unwatch()
{
    lost_callback = nullptr;
    if (!x_library)
        return;
    set_io_error_handler(previous_handler);
    dlclose(x_library);
    x_library = nullptr;
    set_io_error_handler = nullptr;
    previous_handler = nullptr;
}
