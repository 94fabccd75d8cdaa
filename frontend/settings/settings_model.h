// The user's settings as the frontend holds them (fe_settings, the input and
// hotkey bindings) and their mapping onto settings.ini: defaults, reading
// with clamping, writing, the DIP words of the current edition and the
// record side of the three resets. All work on the one frontend_state.
#pragma once

#include <cstdint>

#include "frontend/base/settings_types.h"

struct hotkey_row {
    const char* key;  // key in [hotkeys]
    const char* label;
    int32_t default_key;
    int32_t default_alt_key;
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
// Reads settings.ini into the store ahead of settings_read_all, which then
// takes what was read instead of reading the file again. A file refused as
// too large is logged and counts as unreadable. A file the system did not let
// be read (a read error) is neither moved aside nor written over in this
// run; settings_read_all logs why, once. False when memory ran out: the store
// is unchanged and settings.ini is never written over in this run.
bool settings_load_file();
// Defaults, then settings.ini through the store, then clamping. False when
// memory ran out reading the file (everything keeps its default; start-up
// then fails, and nothing is written over the file).
bool settings_read_all();
// dip_words from their defaults and the current edition's DIP keys.
void settings_read_dip_words();
// After a switch to another edition: its DIP words, its input bindings and
// its gadgets' placements from the store (defaults where the store has none);
// everything else carries over.
void settings_read_edition();
// Every value into the store, then settings.ini written whole. A failed
// write is logged each time; its cause is kept for the toast
// (ui_tell_settings_write).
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
