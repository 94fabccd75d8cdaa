// Bindings of game inputs and hotkeys to keys and game-controller codes,
// the open game controllers, the controllers' menu combination, and
// releasing every game input. Polls state (the keyboard state array,
// controller buttons and axes); events are the main loop's. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/base/settings_types.h"

inline constexpr size_t INPUT_BINDING_NAME_SIZE = 48;

// True while the binding is held. player is the input's player (0: any
// controller will do; 1 to 4: that player's controller, whose left stick
// also stands in for the d-pad); keys is a keyboard state of 512 flags
// indexed by scancode.
bool input_binding_pressed(const input_binding* binding, int32_t player, const uint8_t* keys);

// True when the menu_combo combination is held on any open controller.
bool input_menu_combo_held();

// Closes the open controllers and opens every game controller present again,
// at most eight, logging "controller %d: %s" for each.
void input_open_controllers();
void input_close_controllers();

// The display text of a controller code, cut to INPUT_BINDING_NAME_SIZE.
void input_binding_name(int32_t code, char* out, size_t size = INPUT_BINDING_NAME_SIZE);

// Releases every game input: word 0, pulses stopped, every input marked as
// already held, set_inputs(0) when a ROM is loaded.
void fe_input_clear();
