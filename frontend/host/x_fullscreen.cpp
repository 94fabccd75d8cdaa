#include "frontend/host/x_fullscreen.h"

#include <SDL_syswm.h>

#include <dlfcn.h>

#include "frontend/host/x_library.h"

namespace {

// The X calls used here, from the library SDL loaded.
struct x_calls {
    decltype(&XInternAtom) intern_atom;
    decltype(&XGetWindowProperty) get_window_property;
    decltype(&XFree) free;
    decltype(&XSetErrorHandler) set_error_handler;
    decltype(&XSync) sync;
    decltype(&XGetGeometry) get_geometry;
    decltype(&XMoveResizeWindow) move_resize_window;
    decltype(&XRaiseWindow) raise_window;
};

template <typename F>
bool look_up(void* library, const char* name, F* call)
{
    *call = reinterpret_cast<F>(dlsym(library, name));
    return *call != nullptr;
}

bool look_up_all(void* library, x_calls* x)
{
    return look_up(library, "XInternAtom", &x->intern_atom)
           && look_up(library, "XGetWindowProperty", &x->get_window_property) && look_up(library, "XFree", &x->free)
           && look_up(library, "XSetErrorHandler", &x->set_error_handler) && look_up(library, "XSync", &x->sync)
           && look_up(library, "XGetGeometry", &x->get_geometry)
           && look_up(library, "XMoveResizeWindow", &x->move_resize_window)
           && look_up(library, "XRaiseWindow", &x->raise_window);
}

// A request on a window that is gone fails here instead of ending the
// process through the default handler.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Whether one of the items of window's 32-bit property of that type makes
// found(item) true; a window without it, or gone, has none.
template <typename Found>
bool property_item(const x_calls& x, Display* display, Window window, Atom property, Atom type, Found found)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.get_window_property(display, window, property, 0, 65536, False, type, &actual, &format, &count, &after, &data)
        != Success)
        return false;
    bool any = false;
    if (data && actual == type && format == 32) {
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);  // 32-bit items come as longs
        for (unsigned long i = 0; i < count && !any; i++)
            any = found(items[i]);
    }
    if (data)
        x.free(data);
    return any;
}

// An EWMH window manager runs (its check window names itself: one that has
// ended leaves the root's property behind) and announces full screen.
bool manager_does_fullscreen(const x_calls& x, Display* display, Window root)
{
    const Atom check = x.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window manager = None;
    property_item(x, display, root, check, XA_WINDOW, [&](unsigned long item) {
        manager = item;
        return true;
    });
    if (manager == None)
        return false;
    if (!property_item(x, display, manager, check, XA_WINDOW, [&](unsigned long item) { return item == manager; }))
        return false;
    const Atom supported = x.intern_atom(display, "_NET_SUPPORTED", False);
    const Atom fullscreen = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
    return property_item(x, display, root, supported, XA_ATOM, [&](unsigned long item) { return item == fullscreen; });
}

bool cover(const x_calls& x, Display* display, Window window, const SDL_Rect& area)
{
    Window root = None;
    int at_x = 0, at_y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!x.get_geometry(display, window, &root, &at_x, &at_y, &width, &height, &border, &depth))
        return false;
    const auto previous = x.set_error_handler(ignore_x_error);
    const bool managed = manager_does_fullscreen(x, display, root);
    x.sync(display, False);
    x.set_error_handler(previous);
    if (managed)
        return false;
    x.move_resize_window(display, window, area.x, area.y, unsigned(area.w), unsigned(area.h));
    x.raise_window(display, window);
    x.sync(display, False);  // the server's new geometry is queued for SDL
    return true;
}

}  // namespace

bool x_cover_display_unmanaged(SDL_Window* window, const SDL_Rect& display)
{
    void* library = x_library_open();
    if (!library)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    x_calls x;
    const bool covered = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11
                         && look_up_all(library, &x) && cover(x, info.info.x11.display, info.info.x11.window, display);
    dlclose(library);
    // Taken in while SDL still holds the window full screen, so that the
    // windowed place and size it keeps stay the window's own.
    if (covered)
        SDL_PumpEvents();
    return covered;
}
