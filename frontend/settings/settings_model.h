// The user's settings as the frontend holds them (fe_settings, the input and
// hotkey bindings) and their mapping onto settings.ini: defaults, reading
// with clamping, writing, the DIP words of the current edition and the
// record side of the three resets. All work on the one frontend_state.
#pragma once

#include <cstdint>

// Placement of one on-screen gadget.
struct gadget_setting {
    int32_t enabled;
    int32_t anchor;    // 0 top left, 1 top right, 2 bottom left, 3 bottom right,
                       // 4 top centre, 5 bottom centre
    int32_t size;      // 0 small, 1 medium, 2 large
    int32_t offset_x;  // from the anchor, in UI-scale units
    int32_t offset_y;
};

// Built-in gadgets first ("fps", "frame_time", "input_display"), then the
// adapter's in table order.
inline constexpr int GADGET_BUILTIN_COUNT = 3;
inline constexpr int GADGET_SETTING_COUNT = 11;

inline constexpr int SETTINGS_PLAYER_MAX = 4;
inline constexpr int SETTINGS_DIP_WORD_COUNT = 4;

// Each field is named after its settings.ini key.
struct fe_settings {
    // display
    int32_t fullscreen;
    int32_t window_scale;
    int32_t scale_mode;   // 0 fit, 1 integer
    int32_t aspect_mode;  // 0 the adapter's aspect, 1 square pixels
    int32_t filter;       // 0 nearest, 1 bilinear
    int32_t vsync;
    int32_t pacing;     // 0 exact game rate, 1 display sync
    int32_t scanlines;  // percent
    int32_t mask;       // 0 off, 1 aperture grille, 2 shadow mask, 3 slot mask
    int32_t mask_strength;
    int32_t brightness;  // percent
    int32_t gamma;       // hundredths
    int32_t border;      // 0 black, 1 gradient wallpaper, 2 ambient glow
    int32_t rotation;    // quarter turns
    // audio
    int32_t volume;
    int32_t mute;
    int32_t latency_ms;
    char device[256];  // "" for the system default
    // ui
    int32_t accent;
    int32_t autosave_exit;
    int32_t autosave_menu;
    int32_t pause_on_focus_loss;
    int32_t rewind;
    int32_t rewind_mb;
    // input
    int32_t deadzone;                           // percent of full deflection
    int32_t menu_combo;                         // 0 back + start, 1 guide, 2 right stick, 3 L3 + R3
    int32_t p_controller[SETTINGS_PLAYER_MAX];  // -1 automatic, else a controller index
    // gameplay
    uint16_t dip_words[SETTINGS_DIP_WORD_COUNT];
    // gadgets
    gadget_setting gadgets[GADGET_SETTING_COUNT];
};

struct hotkey_row {
    const char* key;  // key in [hotkeys]
    const char* label;
    int32_t default_key;
    int32_t default_alt_key;
};

enum hotkey_index : int32_t {
    hotkey_menu,
    hotkey_quick_save,
    hotkey_quick_load,
    hotkey_slot_prev,
    hotkey_slot_next,
    hotkey_screenshot,
    hotkey_fullscreen,
    hotkey_rewind,
    hotkey_pause,
    hotkey_toggle_fps,
    hotkey_reset,
    hotkey_count
};

extern const hotkey_row hotkey_table[hotkey_count];

// The settings key of the gadget placement at index (built-in or the working
// adapter's); null past the adapter's gadgets.
const char* settings_gadget_id(int32_t index);

// The working adapter's inputs that have bindings (at most ADAPTER_INPUT_MAX).
int32_t settings_input_count();
// Whether a DIP switch definition is used: its word within 0..3 and 1 to
// DIP_CHOICE_MAX choices; the others are ignored everywhere.
struct dip_switch_def;
bool dip_switch_usable(const dip_switch_def& def);

// Every field of fe_settings to its default; bindings untouched.
void settings_reset_defaults();
// Defaults, then settings.ini through the store, then clamping.
void settings_read_all();
// dip_words from their defaults and the current edition's DIP keys.
void settings_read_dip_words();
// After a switch to another edition: its DIP words, its input bindings and
// its gadgets' placements from the store (defaults where the store has none);
// everything else carries over.
void settings_read_edition();
// Every value into the store, then settings.ini written whole.
void settings_write_all();

// The input and hotkey bindings back to their defaults.
void settings_reset_bindings();
// Only the display fields back to their defaults.
void settings_reset_display();
// Every field and binding back to its default (ROM paths, last-played
// times, the browser's folder and the current slot stay).
void settings_reset_all();
// Bindings back to their defaults, deadzone 30 and menu_combo 0.
void settings_reset_controls();
