// What the settings screens share: how a value steps, clamps, wraps and
// toggles, leaving a screen with Back, and the binding items of the Controls
// and Hotkeys screens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/settings/input_bindings.h"

// 0 becomes 1, anything else 0.
inline int32_t settings_toggled(int32_t value) { return value == 0 ? 1 : 0; }

inline const char* settings_on_off(int32_t value) { return value ? "On" : "Off"; }

// value + step, held within lo..hi (computed without overflow).
int32_t settings_clamped(int32_t value, int64_t step, int32_t lo, int32_t hi);
// value + step, wrapped into 0..count-1.
int32_t settings_wrapped(int32_t value, int64_t step, int32_t count);

// The step an item asks for this frame: +1 when activated, else its left or
// right change (0 for none).
inline int32_t settings_step(int32_t activated, int32_t delta) { return activated ? 1 : delta; }

// After the footer: on Back, while screen is on top, settings.ini is written
// once and the screen closed.
void settings_screen_back(int32_t screen);

// "key / alternate key   |   controller" of a binding, "-" for each part
// that is none and "?" for a scancode without a name; cut to 199 bytes.
inline constexpr size_t BINDING_TEXT_SIZE = 200;
void binding_text(const input_binding& binding, char* out, size_t size = BINDING_TEXT_SIZE);

// One binding's item: activation captures the key, right the alternate key,
// Tab or controller Y the controller code; Delete or controller X clears the
// binding. index is into input_bindings, or hotkey_bindings for a hotkey.
void binding_item(const char* label, input_binding& binding, int32_t index, bool hotkey, const char* description);
