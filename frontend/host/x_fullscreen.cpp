#include "frontend/host/x_fullscreen.h"

#include <SDL_syswm.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "frontend/host/x_library.h"

namespace {

// The X calls used here, from the library SDL loaded.
struct x_calls {
    decltype(&XInternAtom) intern_atom;
    decltype(&XGetWindowProperty) get_window_property;
    decltype(&XChangeProperty) change_property;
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
           && look_up(library, "XGetWindowProperty", &x->get_window_property)
           && look_up(library, "XChangeProperty", &x->change_property) && look_up(library, "XFree", &x->free)
           && look_up(library, "XSetErrorHandler", &x->set_error_handler) && look_up(library, "XSync", &x->sync)
           && look_up(library, "XGetGeometry", &x->get_geometry)
           && look_up(library, "XMoveResizeWindow", &x->move_resize_window)
           && look_up(library, "XRaiseWindow", &x->raise_window);
}

// A request on a window that is gone fails here instead of ending the
// process through the default handler.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The items of window's 32-bit property of that type; none for a window
// without it, or gone.
std::vector<unsigned long> property_items(const x_calls& x, Display* display, Window window, Atom property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.get_window_property(display, window, property, 0, 65536, False, type, &actual, &format, &count, &after, &data)
        != Success)
        return {};
    std::vector<unsigned long> items;
    if (data && actual == type && format == 32) {
        const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);  // 32-bit items come as longs
        items.assign(longs, longs + count);
    }
    if (data)
        x.free(data);
    return items;
}

bool contains(const std::vector<unsigned long>& items, unsigned long item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// An EWMH window manager runs (its check window names itself: one that has
// ended leaves the root's property behind) and announces full screen.
bool manager_does_fullscreen(const x_calls& x, Display* display, Window root)
{
    const Atom check = x.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<unsigned long> named = property_items(x, display, root, check, XA_WINDOW);
    if (named.empty() || !contains(property_items(x, display, named[0], check, XA_WINDOW), named[0]))
        return false;
    const Atom supported = x.intern_atom(display, "_NET_SUPPORTED", False);
    const Atom fullscreen = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
    return contains(property_items(x, display, root, supported, XA_ATOM), fullscreen);
}

// Puts full screen into the window's own _NET_WM_STATE, or takes it out,
// keeping its other states. No manager holds the window, so it is the
// client's to write (EWMH); a manager that starts later reads it when it
// takes the window in, and keeps it full screen.
void say_fullscreen(const x_calls& x, Display* display, Window window, bool fullscreen)
{
    const Atom state = x.intern_atom(display, "_NET_WM_STATE", False);
    const Atom item = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
    std::vector<unsigned long> items = property_items(x, display, window, state, XA_ATOM);
    std::erase(items, item);
    if (fullscreen)
        items.push_back(item);
    x.change_property(display, window, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
}

// Whether window's screen has no window manager that carries out full
// screen (also when the window cannot be read).
bool unmanaged(const x_calls& x, Display* display, Window window)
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
    return !managed;
}

bool cover(const x_calls& x, Display* display, Window window, const SDL_Rect& area)
{
    if (!unmanaged(x, display, window))
        return false;
    x.move_resize_window(display, window, area.x, area.y, unsigned(area.w), unsigned(area.h));
    x.raise_window(display, window);
    say_fullscreen(x, display, window, true);
    x.sync(display, False);  // the server's new geometry is queued for SDL
    return true;
}

// Calls act(x, display, window) on window's X connection, with the X calls
// looked up; false, without calling it, on other video drivers.
template <typename Act>
bool on_x_window(SDL_Window* window, Act act)
{
    void* library = x_library_open();
    if (!library)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    x_calls x;
    const bool done = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && look_up_all(library, &x)
                      && act(x, info.info.x11.display, info.info.x11.window);
    dlclose(library);
    return done;
}

}  // namespace

bool x_cover_display_unmanaged(SDL_Window* window, const SDL_Rect& display)
{
    const bool covered = on_x_window(
        window, [&](const x_calls& x, Display* connection, Window own) { return cover(x, connection, own, display); });
    // Taken in while SDL still holds the window full screen, so that the
    // windowed place and size it keeps stay the window's own.
    if (covered)
        SDL_PumpEvents();
    return covered;
}

void x_say_windowed_unmanaged(SDL_Window* window)
{
    on_x_window(window, [](const x_calls& x, Display* display, Window own) {
        if (!unmanaged(x, display, own))
            return false;
        say_fullscreen(x, display, own, false);
        x.sync(display, False);
        return true;
    });
}
