/*
 * Does the arithmetic for stepping settings values and takes a binding from its row on the screen
 * to the capture of a new key. binding_item draws the row from binding_text and then, by the input
 * of the frame, clears the binding in place or calls start_capture. That stores the index, column
 * and kind in fe before it pushes the capture screen. settings_screen_back writes the settings
 * when the player leaves a page.
 */
#include "frontend/screens/settings_screens.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "frontend/ui/menu_system.h"
#include "frontend/settings/settings_model.h"

// For example 95 + 10 within 0..100 gives 100. lo must not exceed hi, as std::clamp requires.
int32_t settings_clamped(int32_t value, int64_t step, int32_t lo, int32_t hi)
{
    return int32_t(std::clamp<int64_t>(int64_t(value) + step, lo, hi));
}

int32_t settings_wrapped(int32_t value, int64_t step, int32_t count)
{
    // The remainder takes the sign of the dividend: 0 - 1 with a count of 4 gives -1, which the
    // next line turns into 3. count must be above zero.
    const int64_t r = (int64_t(value) + step) % count;
    return int32_t(r < 0 ? r + count : r);
}

void settings_screen_back(int32_t screen)
{
    if (fe.menu_input.back && menu_top() == screen) {
        settings_write_all();
        menu_pop();
    }
}

namespace {

inline constexpr size_t KEY_NAME_SIZE = 48;

void key_name(int32_t scancode, char* out)
{
    if (scancode < 0) {
        std::snprintf(out, KEY_NAME_SIZE, "-");
        return;
    }
    const char* name = scancode < INPUT_KEY_COUNT ? SDL_GetScancodeName(SDL_Scancode(scancode)) : nullptr;
    std::snprintf(out, KEY_NAME_SIZE, "%s", name && name[0] ? name : "?");
}

void start_capture(int32_t index, int32_t column, bool hotkey)
{
    fe.capture_index = index;
    fe.capture_column = column;
    fe.capture_hotkey = hotkey ? 1 : 0;
    fe.capture_started = fe_seams.counter();
    menu_push(screen_capture);
}

}  // namespace

void binding_text(const input_binding& binding, char* out, size_t size)
{
    char key[KEY_NAME_SIZE], alt_key[KEY_NAME_SIZE], pad[INPUT_BINDING_NAME_SIZE];
    key_name(binding.key, key);
    key_name(binding.alt_key, alt_key);
    input_binding_name(binding.pad, pad, sizeof pad);
    std::snprintf(out, std::min(size, BINDING_TEXT_SIZE), "%s / %s   |   %s", key, alt_key, pad);
}

void binding_item(const char* label, input_binding& binding, int32_t index, bool hotkey, const char* description)
{
    char text[BINDING_TEXT_SIZE];
    binding_text(binding, text);
    int32_t delta = 0;
    if (menu_item_value(label, text, &delta, description)) {
        start_capture(index, 0, hotkey);
        return;
    }
    const int32_t screen = fe.layout.drawing_screen;
    // The item just drawn is the last one counted, so its index is item_count - 1.
    // menu_input.secondary belongs to the whole frame; without this test one press would reach
    // every binding drawn on the page.
    const bool selected = screen == menu_top() && screen >= 0 && screen < menu_screen_count
                          && fe.menu.cursor[screen] == fe.layout.item_count - 1;
    if (!selected)
        return;
    if (delta > 0) {
        start_capture(index, 1, hotkey);
    } else if (delta == 0 && fe.menu_input.secondary == 1) {
        start_capture(index, 2, hotkey);
    } else if (delta == 0 && fe.menu_input.secondary == 2) {
        binding.key = -1;
        binding.alt_key = -1;
        binding.pad = -1;
    }
}
