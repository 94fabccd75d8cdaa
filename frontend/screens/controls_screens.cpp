// Screens 4, 5 and 6: the game's input bindings, the controller of each
// player and the hotkeys. New keys, buttons and axes are taken by the
// key-capture screen (16), which the binding items open.
#include <SDL_gamecontroller.h>

#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/screens/settings_screens.h"
#include "frontend/settings/settings_model.h"

namespace {

// The position in this table is the value kept in menu_combo, so reordering the names changes what
// a stored setting means. The 4 in the wrapping calls must match its length.
constexpr const char* combo_names[4] = {"Back + Start", "Guide", "Right stick click", "L3 + R3"};
constexpr int32_t CONTROLLER_CHOICE_MAX = INPUT_CONTROLLER_MAX - 1;

// The open controller's name; "" when the platform gives none.
const char* controller_name(int32_t index)
{
    const char* name = SDL_GameControllerName(fe.controllers[index]);
    return name ? name : "";
}

}  // namespace

// Every row is drawn and answered in the same pass: a reports that it was chosen, d a step to
// either side, and settings_step joins the two into one change.
void menu_screen_controls()
{
    fe_settings& s = fe.settings;
    menu_page_header("Controls", "Enter: keyboard   Right: alternate key   Y/Tab: controller   Del: clear");
    menu_list_alone();
    char text[32];
    int32_t d = 0;

    // Wrapping with step 0 brings a stored value into 0 to 3 before it indexes the table.
    int32_t a = menu_item_value("Quick Menu (controller)", combo_names[settings_wrapped(s.menu_combo, 0, 4)], &d,
                                "Controller shortcut that opens the in-game menu. Esc always works.");
    if (a || d)
        s.menu_combo = settings_wrapped(s.menu_combo, settings_step(a, d), 4);
    if (menu_item_value("Hotkeys", nullptr, nullptr, "Quick save/load, slots, screenshot, rewind, pause."))
        menu_push(screen_hotkeys);
    if (menu_item_value("Player Controllers", nullptr, nullptr,
                        "Which connected controller drives Player 1 and Player 2."))
        menu_push(screen_player_controllers);
    std::snprintf(text, sizeof text, "%d%%", int(s.deadzone));
    a = menu_item_value("Stick Dead Zone", text, &d, "Analog sticks act as the D-pad beyond this deflection.");
    // Moves in steps of 5 and stops at the ends: 15 goes up to 20, and 90 stays 90.
    if (a || d)
        s.deadzone = settings_clamped(s.deadzone, 5 * settings_step(a, d), 5, 90);

    const int32_t inputs = settings_input_count();
    for (int32_t i = 0; i < inputs; i++) {
        const char* label = fe.adapter->inputs[i].label;
        // One index picks both the adapter's input and its binding. The false marks a game input,
        // where the hotkeys screen passes true.
        binding_item(label ? label : "", fe.input_bindings[i], i, false,
                     "Enter: set key.  Right: set alternate key.  Y or Tab: set controller button.  "
                     "Delete/X: clear.");
    }
    // This only asks; confirm_run resets and writes the controls on Yes.
    if (menu_item_value("Restore Default Controls", nullptr, nullptr, nullptr))
        ui_confirm_open(CONFIRM_DEFAULT_CONTROLS, 0, "Restore all default keyboard and controller mappings?");

    menu_footer();
    settings_screen_back(screen_controls);
}

void menu_screen_player_controllers()
{
    menu_page_header("Player Controllers", nullptr);
    menu_list_alone();
    char label[32], value[320];
    const int32_t players = adapter_player_count(*fe.adapter);
    for (int32_t p = 0; p < players; p++) {
        // A reference into the settings, so a step below changes the stored choice directly.
        int32_t& choice = fe.settings.p_controller[p];
        // Negative is automatic; from 0 up it is a controller index, shown one higher. With two
        // controllers connected, 1 reads "2:" and the name, while 2 reads "Controller 3 (not
        // connected)" and is kept as chosen.
        if (choice < 0)
            std::snprintf(value, sizeof value, "Automatic");
        else if (choice < fe.controller_count)
            std::snprintf(value, sizeof value, "%d: %s", int(choice + 1), controller_name(choice));
        else
            std::snprintf(value, sizeof value, "Controller %d (not connected)", int(choice) + 1);
        std::snprintf(label, sizeof label, "Player %d", int(p + 1));
        int32_t d = 0;
        const int32_t a = menu_item_value(label, value, &d, "Coin, service and test accept every controller.");
        // The upper end is the fixed maximum, not the connected count, so a controller can be
        // assigned before it is plugged in.
        if (a || d)
            choice = settings_clamped(choice, settings_step(a, d), -1, CONTROLLER_CHOICE_MAX);
    }
    for (int32_t i = 0; i < fe.controller_count; i++) {
        std::snprintf(label, sizeof label, "Connected %d", int(i + 1));
        // The result is ignored: these rows only inform, and the numbers match those of the
        // choices above.
        menu_item_enabled(label, controller_name(i), 0, nullptr, nullptr);
    }
    if (fe.controller_count <= 0)
        menu_item_enabled("No controllers connected", nullptr, 0, nullptr,
                          "Plug one in at any time; it is detected automatically.");

    menu_footer();
    settings_screen_back(screen_player_controllers);
}

void menu_screen_hotkeys()
{
    menu_page_header("Hotkeys", "Enter: key   Right: alternate key   Y/Tab: controller   Del: clear");
    menu_list_alone();
    // hotkey_table and fe.hotkey_bindings are read with the same index and must keep the same
    // order. The Esc hint belongs to position 0, so it goes to whichever hotkey stands first.
    for (int32_t i = 0; i < hotkey_count; i++)
        binding_item(hotkey_table[i].label, fe.hotkey_bindings[i], i, true,
                     i == 0 ? "Esc is always available as a fallback for the menu." : nullptr);
    menu_footer();
    settings_screen_back(screen_hotkeys);
}
