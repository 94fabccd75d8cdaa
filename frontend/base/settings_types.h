// The settings' data as the shared record holds it: settings.ini's store,
// the settings model's values and gadget placements, the input and hotkey
// bindings. Data only; settings/ holds what works on it.
#pragma once

#include <cstdint>

struct settings_entry {
    char section[48];  // "" for keys before any section line
    char key[64];
    char value[2048];
    bool changed;  // set by this run since the file was last read or written
};

struct settings_store {
    settings_entry* entries;  // in the order first added
    int32_t count;
    int32_t capacity;
    int32_t* slots;  // 2 x capacity: entry number + 1 by hash of section and key, 0 free
};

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

// A binding; -1 (any negative value) in a field means none. pad codes below
// 100 are game-controller buttons, from 100 axis directions: 100 + 2 * axis
// for the negative one, 100 + 2 * axis + 1 for the positive one.
struct input_binding {
    int32_t key;      // keyboard scancode, counted only in 0..511
    int32_t alt_key;  // second scancode
    int32_t pad;      // controller code
};

inline constexpr int INPUT_CONTROLLER_MAX = 8;
inline constexpr int INPUT_KEY_COUNT = 512;
inline constexpr int INPUT_AXIS_CODE_BASE = 100;
