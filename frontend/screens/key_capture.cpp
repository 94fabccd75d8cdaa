// The key-capture screen (screen 16): waits up to five seconds for the key,
// controller button or stick direction of one binding, over the screen below.
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "frontend/ui/menu_input.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/settings/settings_model.h"

namespace {

constexpr double CAPTURE_SECONDS = 5.0;
// About 73% of the axis range of 32767, so a resting or slightly moved stick is not taken as a
// choice.
constexpr int32_t CAPTURE_AXIS_THRESHOLD = 24000;

// The binding being captured; none when the request names no binding.
input_binding* captured_binding()
{
    // One index serves two tables, and fe.capture_hotkey tells which. The adapter's input count is
    // capped at ADAPTER_INPUT_MAX, and having no adapter counts as no inputs, so an index out of
    // range gives null.
    const int32_t i = fe.capture_index;
    if (fe.capture_hotkey)
        return i >= 0 && i < hotkey_count ? &fe.hotkey_bindings[i] : nullptr;
    const int32_t inputs = fe.adapter ? std::min(fe.adapter->input_count, ADAPTER_INPUT_MAX) : 0;
    return i >= 0 && i < inputs ? &fe.input_bindings[i] : nullptr;
}

const char* captured_name()
{
    // This check also covers the table lookups below: past it, the index is in range and, for a
    // game input, the adapter exists.
    if (!captured_binding())
        return "";
    const char* label =
        fe.capture_hotkey ? hotkey_table[fe.capture_index].label : fe.adapter->inputs[fe.capture_index].label;
    return label ? label : "";
}

// A keyboard column's key; false when the column is the controller's.
bool store_key(int32_t scancode)
{
    input_binding* b = captured_binding();
    if (fe.capture_column == 2)
        return false;
    if (b)
        (fe.capture_column == 0 ? b->key : b->alt_key) = scancode;
    // The result means the key suits the column, not that it was stored: with no binding to write,
    // the screen still closes.
    return true;
}

// Counterpart of store_key for column 2. Input from the wrong device returns false, which leaves
// the screen waiting.
bool store_pad(int32_t code)
{
    if (fe.capture_column != 2)
        return false;
    if (input_binding* b = captured_binding())
        b->pad = code;
    return true;
}

}  // namespace

void menu_capture_event(const SDL_Event* event)
{
    bool done = false;
    switch (event->type) {
    case SDL_KEYDOWN: {
        // Ignores auto-repeat, so the key held down to open this screen is not captured as the new
        // binding.
        if (event->key.repeat)
            break;
        const int32_t scancode = event->key.keysym.scancode;
        // For the menu hotkey Escape is an ordinary key that can be bound, so it goes on to
        // store_key there.
        if (scancode == SDL_SCANCODE_ESCAPE && !(fe.capture_hotkey && fe.capture_index == hotkey_menu))
            done = true;  // cancels without a change
        else
            done = store_key(scancode);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN: done = store_pad(event->cbutton.button); break;
    case SDL_CONTROLLERAXISMOTION: {
        const int32_t v = event->caxis.value, axis = event->caxis.axis;
        // Each axis has two codes, the even offset for negative and the odd one for positive: axis
        // 1 pushed to -30000 gives INPUT_AXIS_CODE_BASE + 2, and to 30000 gives + 3.
        if (v > CAPTURE_AXIS_THRESHOLD || v < -CAPTURE_AXIS_THRESHOLD)
            done = store_pad(INPUT_AXIS_CODE_BASE + 2 * axis + (v > 0 ? 1 : 0));
        break;
    }
    default: break;
    }
    // Closes for a stored input and for a cancel alike; any other event leaves the capture open.
    if (done)
        menu_pop();
}

void menu_screen_capture()
{
    SDL_Renderer* r = fe.renderer;
    const int32_t W = fe.output_width, H = fe.output_height;
    ui_fill_rect(r, 0, 0, W, H, 0xAA000000);
    const char* prompt = fe.capture_column == 2 ? "Press a controller button or move a stick for" : "Press a key for";
    const int32_t cx = W / 2, cy = H / 2;
    // Narrower than written only where the window is, as the other boxes.
    const int32_t w = std::min(ui_units(720), W - 2 * ui_units(16));
    ui_fill_rounded_rect(r, (W - w) / 2, cy - ui_units(110), w, ui_units(220), ui_units(14), 0xFA261B18);
    ui_draw_text(r, prompt, cx, cy - ui_units(70), ui_units(24), 0xFFD6CCC8, ui_align_centre);
    ui_draw_text(r, captured_name(), cx, cy - ui_units(30), ui_units(36), ui_accent_colour(), ui_align_centre);

    // The timeout is measured from fe.capture_started, so whoever opens the screen must set it
    // first. It is checked here while drawing, not by a timer.
    const int64_t waited = int64_t(fe_seams.counter() - fe.capture_started);
    const double remaining = CAPTURE_SECONDS - double(waited) / double(fe_seams.counter_frequency());
    char line[64];
    // The figure is rounded to whole seconds, so 4.6 s left shows as 5, and it is held at 0 once
    // the time has run out.
    std::snprintf(line, sizeof line, "Waiting %.0f s  -  Esc cancels", std::max(remaining, 0.0));
    ui_draw_text(r, line, cx, cy + ui_units(40), ui_units(20), 0xFFA0928C, ui_align_centre);
    // Running out of time closes the screen with the binding unchanged.
    if (remaining <= 0)
        menu_pop();
}
