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
// too large is logged (the first write keeps it aside). A file the system
// did not let be read (a read error), or something at its path that is no
// regular file or folder (a FIFO), is neither moved aside nor written over in
// this run; settings_read_all logs why, once. False when memory ran out: the
// store is unchanged and settings.ini is never written over in this run.
bool settings_load_file();
// Defaults, then settings.ini through the store, then clamping; what is read
// is the measure of this run's changes. False when
// memory ran out reading the file (everything keeps its default; start-up
// then fails, and nothing is written over the file).
bool settings_read_all();
// dip_words from their defaults and the current edition's DIP keys.
void settings_read_dip_words();
// After a switch to another edition: its DIP words, its input bindings and
// its gadgets' placements from the store (defaults where the store has none);
// everything else carries over.
void settings_read_edition();
// Every value into the store, then this run's changes (the values that
// differ from what settings.ini held when read, or last written) set over
// the file as it is now, so that what another instance wrote meanwhile
// stays where this run left it alone; a file that holds them all is not
// written. A link at the path is written through: the file it leads to is
// replaced in its own folder. With no file (or one too large, kept aside as
// settings.ini.bak or the first free settings.ini.bak.N) every value is
// written. A failed write is logged each time; its cause is kept for the
// toast (ui_tell_settings_write).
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
