// Filling menu_input from keys, controller buttons, the left stick and the
// mouse. Menu navigation is fixed, not rebindable.
#include "frontend/ui/menu_input.h"

#include <SDL.h>

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"

namespace {

constexpr int32_t STICK_THRESHOLD = 20000;
constexpr uint64_t STICK_FIRST_REPEAT_MS = 350;
constexpr uint64_t STICK_REPEAT_MS = 110;

uint64_t ms_ticks(uint64_t ms) { return ms * fe_seams.counter_frequency() / 1000; }

void key_down(const SDL_KeyboardEvent& key)
{
    menu_input_state& in = fe.menu_input;
    switch (key.keysym.scancode) {  // these act on key repeats too
    case SDL_SCANCODE_UP: in.up = 1; return;
    case SDL_SCANCODE_DOWN: in.down = 1; return;
    case SDL_SCANCODE_LEFT: in.left = 1; return;
    case SDL_SCANCODE_RIGHT: in.right = 1; return;
    case SDL_SCANCODE_PAGEUP: in.page_up = 1; return;
    case SDL_SCANCODE_PAGEDOWN: in.page_down = 1; return;
    default: break;
    }
    if (key.repeat)
        return;
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER: in.accept = 1; break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE: in.back = 1; break;
    case SDL_SCANCODE_TAB: in.secondary = 1; break;
    case SDL_SCANCODE_DELETE: in.secondary = 2; break;
    default: break;
    }
}

void button_down(uint8_t button)
{
    menu_input_state& in = fe.menu_input;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: in.accept = 1; break;
    case SDL_CONTROLLER_BUTTON_B: in.back = 1; break;
    case SDL_CONTROLLER_BUTTON_X: in.secondary = 2; break;
    case SDL_CONTROLLER_BUTTON_Y: in.secondary = 1; break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: in.page_up = 1; break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: in.page_down = 1; break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: in.up = 1; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: in.down = 1; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: in.left = 1; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: in.right = 1; break;
    default: break;
    }
}

void set_pointer(int32_t x, int32_t y)
{
    menu_pointer_to_output(&x, &y);
    fe.menu_input.pointer_x = x;
    fe.menu_input.pointer_y = y;
}

// The window's place and size as SDL has taken them in, all 0 without one.
SDL_Rect window_area()
{
    SDL_Rect area{};
    if (fe.window) {
        SDL_GetWindowPosition(fe.window, &area.x, &area.y);
        SDL_GetWindowSize(fe.window, &area.w, &area.h);
    }
    return area;
}

}  // namespace

int32_t menu_pointer_scale(int32_t v, int32_t window, int32_t output)
{
    return window > 0 && output > 0 ? int32_t(int64_t(v) * output / window) : v;
}

void menu_pointer_to_output(int32_t* x, int32_t* y)
{
    if (!fe.window || !fe.renderer)
        return;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(fe.window, &ww, &wh);
    if (SDL_GetRendererOutputSize(fe.renderer, &ow, &oh) != 0)
        return;
    *x = menu_pointer_scale(*x, ww, ow);
    *y = menu_pointer_scale(*y, wh, oh);
}

void menu_input_begin_pass()
{
    fe.menu_input = menu_input_state{};
    fe.menu_input_kept.pass_start = fe.menu_input_kept.last_motion;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    set_pointer(x, y);
}

void menu_input_event(const SDL_Event* event)
{
    menu_input_state& in = fe.menu_input;
    menu_input_memory& kept = fe.menu_input_kept;
    switch (event->type) {
    case SDL_KEYDOWN: key_down(event->key); break;
    case SDL_CONTROLLERBUTTONDOWN: button_down(event->cbutton.button); break;
    case SDL_MOUSEMOTION: {
        const int32_t x = event->motion.x, y = event->motion.y;
        const SDL_Rect window = window_area();
        set_pointer(x, y);
        // A window moved or resized under a resting pointer (full screen, a
        // new window size, a window manager) gets a motion event at the
        // pointer's new place in it, so positions are compared only while
        // the window stands as it stood at the last one. SDL takes in a new
        // place or size when it reads the events that tell of it, before it
        // hands any of them on, so their order among the motion events does
        // not matter; the program's own changes it takes in at once. The
        // comparison is with the place as the pass began, once there is one:
        // around a change of full screen SDL moves the pointer and the
        // program puts it back, two motion events of one pass that make no
        // move.
        const pointer_sighting& before = kept.pass_start.seen ? kept.pass_start : kept.last_motion;
        in.pointer_moved = before.seen && SDL_RectEquals(&window, &before.window) && (x != before.x || y != before.y);
        kept.last_motion = {1, x, y, window};
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        set_pointer(event->button.x, event->button.y);
        if (event->button.button == SDL_BUTTON_LEFT)
            in.click = 1;
        if (event->button.button == SDL_BUTTON_RIGHT)
            in.back = 1;
        break;
    case SDL_MOUSEWHEEL: in.wheel += event->wheel.y; break;
    default: break;
    }
}

int32_t menu_stick_direction(const int32_t* vertical, const int32_t* horizontal, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        if (vertical[i] < -STICK_THRESHOLD)
            return stick_up;
        if (vertical[i] > STICK_THRESHOLD)
            return stick_down;
        if (horizontal[i] < -STICK_THRESHOLD)
            return stick_left;
        if (horizontal[i] > STICK_THRESHOLD)
            return stick_right;
    }
    return stick_none;
}

void menu_stick_apply(int32_t direction, uint64_t now)
{
    menu_input_memory& kept = fe.menu_input_kept;
    bool step = false;
    if (direction != stick_none) {
        if (direction != kept.stick_direction) {
            step = true;
            kept.stick_next_repeat = now + ms_ticks(STICK_FIRST_REPEAT_MS);
        } else if (now >= kept.stick_next_repeat) {
            step = true;
            kept.stick_next_repeat = now + ms_ticks(STICK_REPEAT_MS);
        }
    }
    if (step) {
        menu_input_state& in = fe.menu_input;
        switch (direction) {
        case stick_up: in.up = 1; break;
        case stick_down: in.down = 1; break;
        case stick_left: in.left = 1; break;
        case stick_right: in.right = 1; break;
        default: break;
        }
    }
    kept.stick_direction = direction;
}

void menu_input_read_stick()
{
    int32_t vertical[INPUT_CONTROLLER_MAX], horizontal[INPUT_CONTROLLER_MAX];
    int32_t count = 0;
    for (int32_t i = 0; i < fe.controller_count && i < INPUT_CONTROLLER_MAX; i++) {
        SDL_GameController* c = fe.controllers[i];
        if (!c)
            continue;
        vertical[count] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        horizontal[count] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        count++;
    }
    menu_stick_apply(menu_stick_direction(vertical, horizontal, count), fe_seams.counter());
}
