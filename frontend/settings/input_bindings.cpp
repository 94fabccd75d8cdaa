/*
 * Tells whether a binding is pressed, from the keyboard state passed in and the open SDL
 * controllers, and puts controller codes into words. A code below INPUT_AXIS_CODE_BASE is a
 * button; from there on each axis takes two codes, the negative direction and then the positive.
 * input_open_controllers fills fe.controllers from the front and input_close_controllers releases
 * it, and the press tests look only at those entries. The stick threshold is worked out anew for
 * each test, so a changed deadzone counts at once.
 */
#include "frontend/settings/input_bindings.h"

#include <cstdio>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "platform/log.h"

namespace {

constexpr int32_t DPAD_UP = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr int32_t DPAD_DOWN = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
constexpr int32_t DPAD_LEFT = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
constexpr int32_t DPAD_RIGHT = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;

// Indexed by the SDL button number, so the order must stay that of SDL_GameControllerButton.
// Buttons past the end are named by number in input_binding_name.
constexpr const char* button_names[] = {
    "A",    "B",      "X",      "Y",       "Back", "Guide",   "Start",   "L3",      "R3",      "LB",       "RB",
    "D-Up", "D-Down", "D-Left", "D-Right", "Misc", "Paddle1", "Paddle2", "Paddle3", "Paddle4", "Touchpad",
};
constexpr int32_t BUTTON_NAME_COUNT = int32_t(sizeof button_names / sizeof button_names[0]);

// deadzone is a percentage of the axis maximum: 25 gives 25 * 32767 / 100 = 8191.
int32_t axis_threshold() { return fe.settings.deadzone * 32767 / 100; }

// The range is tested before keys is indexed, so an unset key of -1 simply counts as not pressed.
// keys must hold INPUT_KEY_COUNT entries.
bool key_down(int32_t key, const uint8_t* keys) { return key >= 0 && key < INPUT_KEY_COUNT && keys[key] != 0; }

bool button_down(SDL_GameController* controller, int32_t button)
{
    return button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX
           && SDL_GameControllerGetButton(controller, SDL_GameControllerButton(button)) != 0;
}

int32_t axis_value(SDL_GameController* controller, int32_t axis)
{
    return SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(axis));
}

bool code_held(SDL_GameController* controller, int32_t code)
{
    if (!controller)
        return false;
    if (code < INPUT_AXIS_CODE_BASE)
        return button_down(controller, code);
    // Offsets 0 and 1 are the two directions of axis 0, and 2 and 3 those of axis 1. Offset 3 thus
    // means axis 1 above the threshold, the odd one being positive.
    int32_t axis = (code - INPUT_AXIS_CODE_BASE) / 2;
    if (axis >= SDL_CONTROLLER_AXIS_MAX)
        return false;
    int32_t value = axis_value(controller, axis);
    int32_t threshold = axis_threshold();
    return (code - INPUT_AXIS_CODE_BASE) % 2 ? value > threshold : value < -threshold;
}

// The left stick standing in for the d-pad of a numbered player.
bool stick_as_dpad(SDL_GameController* controller, int32_t code)
{
    int32_t threshold = axis_threshold();
    switch (code) {
    // SDL's vertical axis grows downwards, so up is the negative side.
    case DPAD_UP: return axis_value(controller, SDL_CONTROLLER_AXIS_LEFTY) < -threshold;
    case DPAD_DOWN: return axis_value(controller, SDL_CONTROLLER_AXIS_LEFTY) > threshold;
    case DPAD_LEFT: return axis_value(controller, SDL_CONTROLLER_AXIS_LEFTX) < -threshold;
    case DPAD_RIGHT: return axis_value(controller, SDL_CONTROLLER_AXIS_LEFTX) > threshold;
    default: return false;
    }
}

bool combo_held(SDL_GameController* controller)
{
    switch (fe.settings.menu_combo) {
    case 0:
        return button_down(controller, SDL_CONTROLLER_BUTTON_BACK)
               && button_down(controller, SDL_CONTROLLER_BUTTON_START);
    case 1: return button_down(controller, SDL_CONTROLLER_BUTTON_GUIDE);
    case 2: return button_down(controller, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    case 3:
        return button_down(controller, SDL_CONTROLLER_BUTTON_LEFTSTICK)
               && button_down(controller, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    default: return false;
    }
}

}  // namespace

// Player 0 stands for any open controller, and 1 to SETTINGS_PLAYER_MAX for that player's own. The
// keys are tested first and do not depend on the player.
bool input_binding_pressed(const input_binding* binding, int32_t player, const uint8_t* keys)
{
    if (key_down(binding->key, keys) || key_down(binding->alt_key, keys))
        return true;
    if (binding->pad < 0)
        return false;
    if (player == 0) {
        // The stick does not stand in for the d-pad here; it counts only through a binding to an
        // axis code.
        for (int32_t i = 0; i < fe.controller_count; i++)
            if (code_held(fe.controllers[i], binding->pad))
                return true;
        return false;
    }
    if (player < 1 || player > SETTINGS_PLAYER_MAX)
        return false;
    int32_t chosen = fe.settings.p_controller[player - 1];
    // A negative setting goes by player number, so player 2 gets index 1. A chosen index with no
    // open controller gives no press rather than falling back to another one.
    int32_t index = chosen >= 0 ? chosen : player - 1;
    if (index >= fe.controller_count || !fe.controllers[index])
        return false;
    SDL_GameController* controller = fe.controllers[index];
    return code_held(controller, binding->pad) || stick_as_dpad(controller, binding->pad);
}

bool input_menu_combo_held()
{
    for (int32_t i = 0; i < fe.controller_count; i++)
        if (fe.controllers[i] && combo_held(fe.controllers[i]))
            return true;
    return false;
}

void input_close_controllers()
{
    for (int32_t i = 0; i < fe.controller_count; i++) {
        if (fe.controllers[i])
            SDL_GameControllerClose(fe.controllers[i]);
        fe.controllers[i] = nullptr;
    }
    fe.controller_count = 0;
}

void input_open_controllers()
{
    // Closing first releases the old handles and sets the count to 0, from which the loop fills
    // the table again. Joysticks that are no game controllers or fail to open take no place, so an
    // index in fe.controllers can differ from j.
    input_close_controllers();
    int joysticks = SDL_NumJoysticks();
    for (int j = 0; j < joysticks && fe.controller_count < INPUT_CONTROLLER_MAX; j++) {
        if (!SDL_IsGameController(j))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(j);
        if (!controller)
            continue;
        fe.controllers[fe.controller_count++] = controller;
        const char* name = SDL_GameControllerName(controller);
        log_printf("controller %d: %s", int(fe.controller_count), name ? name : "");
    }
}

void input_binding_name(int32_t code, char* out, size_t size)
{
    if (code < 0) {
        std::snprintf(out, size, "-");
    } else if (code < BUTTON_NAME_COUNT) {
        std::snprintf(out, size, "%s", button_names[code]);
    } else if (code < INPUT_AXIS_CODE_BASE) {
        std::snprintf(out, size, "Button %d", int(code));
    } else {
        int32_t axis = (code - INPUT_AXIS_CODE_BASE) / 2;
        const char* name =
            axis < SDL_CONTROLLER_AXIS_MAX ? SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis)) : nullptr;
        // The sign comes from the code itself while code_held uses the offset, so the two agree
        // only as long as INPUT_AXIS_CODE_BASE is even.
        std::snprintf(out, size, "%s%s", name ? name : "axis", code % 2 ? "+" : "-");
    }
}

void fe_input_clear()
{
    fe.input_word = 0;
    memset(fe.pulse_left, 0, sizeof fe.pulse_left);
    // Records each input as already down, so that a comparison with the previous state finds no
    // new press in a key that is still held.
    for (int32_t i = 0; i < fe.adapter->input_count; i++)
        fe.was_pressed[i] = 1;
    // set_inputs is optional for an adapter, and it is called only once a ROM is loaded.
    if (fe.adapter->set_inputs && fe.rom_loaded)
        fe.adapter->set_inputs(0);
}
