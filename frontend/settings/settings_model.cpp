#include "frontend/settings/settings_model.h"

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/host/window_size.h"
#include "frontend/settings/settings_tuple.h"
#include "frontend/settings/settings_store.h"
#include "platform/file_hold.h"
#include "platform/file_saving.h"
#include "platform/free_name.h"
#include "platform/link_target.h"
#include "platform/log.h"
#include "platform/non_file_kind.h"

const hotkey_row hotkey_table[hotkey_count] = {
    {"menu", "Quick Menu", 41, -1},
    {"quick_save", "Quick Save", 62, -1},
    {"quick_load", "Quick Load", 66, -1},
    {"slot_prev", "Previous Slot", 63, -1},
    {"slot_next", "Next Slot", 64, -1},
    {"screenshot", "Screenshot", 69, -1},
    {"fullscreen", "Toggle Fullscreen", 68, -1},
    {"rewind", "Rewind (hold)", 42, -1},
    {"pause", "Pause", 72, 19},
    {"toggle_fps", "Toggle FPS", 67, -1},
    {"reset", "Reset Game", 60, -1},
};

namespace {

constexpr int32_t DEADZONE_DEFAULT = 30;
constexpr int32_t MENU_COMBO_DEFAULT = 0;
constexpr int32_t SLOT_FIRST = 1;
constexpr int32_t SLOT_LAST = 10;

constexpr const char* builtin_gadget_ids[GADGET_BUILTIN_COUNT] = {"fps", "frame_time", "input_display"};
constexpr int32_t gadget_default_anchor[GADGET_SETTING_COUNT] = {1, 0, 3, 2, 0, 4, 5, 2, 0, 4, 5};

// One number of fe_settings as it stands in settings.ini, in the order the
// file is read and written; reading clamps it to min..max when clamped.
struct number_row {
    const char* section;
    const char* key;
    size_t offset;  // of the int32_t field inside fe_settings
    bool clamped;
    int32_t min, max;
};

#define FIELD(name) offsetof(fe_settings, name)
constexpr number_row number_rows[] = {
    {"display", "fullscreen", FIELD(fullscreen), false, 0, 0},
    {"display", "window_scale", FIELD(window_scale), true, 1, WINDOW_SCALE_MAX},
    {"display", "scale_mode", FIELD(scale_mode), true, 0, 1},
    {"display", "aspect_mode", FIELD(aspect_mode), true, 0, 1},
    {"display", "filter", FIELD(filter), true, 0, 1},
    {"display", "vsync", FIELD(vsync), false, 0, 0},
    {"display", "pacing", FIELD(pacing), false, 0, 0},
    {"display", "scanlines", FIELD(scanlines), true, 0, 100},
    {"display", "mask", FIELD(mask), true, 0, 3},
    {"display", "mask_strength", FIELD(mask_strength), true, 0, 100},
    {"display", "brightness", FIELD(brightness), true, 50, 150},
    {"display", "gamma", FIELD(gamma), true, 50, 200},
    {"display", "border", FIELD(border), true, 0, 2},
    {"display", "rotation", FIELD(rotation), true, 0, 3},
    {"audio", "volume", FIELD(volume), true, 0, 100},
    {"audio", "mute", FIELD(mute), false, 0, 0},
    {"audio", "latency_ms", FIELD(latency_ms), true, 16, 250},
    {"ui", "accent", FIELD(accent), true, 0, 6},
    {"ui", "autosave_exit", FIELD(autosave_exit), false, 0, 0},
    {"ui", "autosave_menu", FIELD(autosave_menu), false, 0, 0},
    {"ui", "pause_on_focus_loss", FIELD(pause_on_focus_loss), false, 0, 0},
    {"ui", "rewind", FIELD(rewind), false, 0, 0},
    {"ui", "rewind_mb", FIELD(rewind_mb), true, 16, 512},
    {"input", "deadzone", FIELD(deadzone), true, 5, 90},
    {"input", "menu_combo", FIELD(menu_combo), true, 0, 3},
    {"input", "p1_controller", FIELD(p_controller[0]), false, 0, 0},
    {"input", "p2_controller", FIELD(p_controller[1]), false, 0, 0},
    {"input", "p3_controller", FIELD(p_controller[2]), false, 0, 0},
    {"input", "p4_controller", FIELD(p_controller[3]), false, 0, 0},
};
#undef FIELD

int32_t& number_field(fe_settings& settings, const number_row& row)
{
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&settings) + row.offset);
}

bool is_section(const number_row& row, const char* section) { return std::strcmp(row.section, section) == 0; }

const game_adapter& adapter() { return *fe.adapter; }

int32_t clamp_count(int32_t count, int32_t max) { return count < 0 ? 0 : count > max ? max : count; }

int32_t gadget_placement_count()
{
    return GADGET_BUILTIN_COUNT + clamp_count(adapter().gadgets ? adapter().gadget_count : 0, ADAPTER_GADGET_MAX);
}

int32_t dip_word_count() { return clamp_count(adapter().dip_word_count, SETTINGS_DIP_WORD_COUNT); }

// All words 0xFFFF, then each usable definition's default under its mask.
void build_dip_defaults(bool log_unusable)
{
    for (uint16_t& word : fe.settings.dip_words)
        word = 0xFFFF;
    int32_t count = adapter().dip_switches ? adapter().dip_switch_count : 0;
    for (int32_t i = 0; i < count; i++) {
        const dip_switch_def& def = adapter().dip_switches[i];
        if (!dip_switch_usable(def)) {
            if (log_unusable)
                log_printf("DIP switch '%s' ignored: word %d, %d choices", def.label ? def.label : "", int(def.word),
                           int(def.choice_count));
            continue;
        }
        uint16_t& word = fe.settings.dip_words[def.word];
        word = uint16_t((def.default_value & def.mask) | (word & ~def.mask));
    }
}

void dip_section(char* out, size_t size)
{
    if (fe.set)
        std::snprintf(out, size, "gameplay.%s", adapter().id);
    else
        std::snprintf(out, size, "gameplay");
}

void reset_gadget_placements(int32_t first)
{
    for (int32_t i = first; i < GADGET_SETTING_COUNT; i++)
        fe.settings.gadgets[i] = gadget_setting{0, gadget_default_anchor[i], 1, 0, 0};
}

void read_binding(const char* section, const char* key, input_binding* binding)
{
    const char* value = settings_get(&fe.store, section, key);
    int32_t numbers[3];
    if (value && settings_parse_tuple(value, numbers, 3) == 3)
        *binding = input_binding{numbers[0], numbers[1], numbers[2]};
}

void reset_input_bindings()
{
    for (int32_t i = 0; i < ADAPTER_INPUT_MAX; i++)
        fe.input_bindings[i] = input_binding{-1, -1, -1};
    for (int32_t i = 0; i < settings_input_count(); i++) {
        const input_def& def = adapter().inputs[i];
        fe.input_bindings[i] = input_binding{def.key, def.alt_key, def.pad};
    }
}

void read_input_bindings()
{
    for (int32_t i = 0; i < settings_input_count(); i++)
        if (const char* id = adapter().inputs[i].id)
            read_binding("input", id, &fe.input_bindings[i]);
}

// Placements from entry first on: the fields that parse replace the current ones.
void read_gadget_placements(int32_t first)
{
    for (int32_t i = first; i < gadget_placement_count(); i++) {
        const char* value = settings_get(&fe.store, "gadgets", settings_gadget_id(i));
        if (!value)
            continue;
        gadget_setting& g = fe.settings.gadgets[i];
        int32_t* fields[] = {&g.enabled, &g.anchor, &g.size, &g.offset_x, &g.offset_y};
        int32_t numbers[5];
        int32_t parsed = settings_parse_tuple(value, numbers, 5);
        for (int32_t f = 0; f < parsed; f++)
            *fields[f] = numbers[f];
    }
}

void write_binding(const char* section, const char* key, const input_binding& binding)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d,%d,%d", int(binding.key), int(binding.alt_key), int(binding.pad));
    settings_set(&fe.store, section, key, text);
}

void write_numbers(const char* section)
{
    for (const number_row& row : number_rows)
        if (is_section(row, section))
            settings_set_int(&fe.store, row.section, row.key, number_field(fe.settings, row));
}

// The path value of a key, when it fits the field.
void read_path(const char* key, char* out)
{
    if (const char* value = settings_get(&fe.store, "paths", key))
        std::snprintf(out, PATH_CAPACITY, "%s", value);
}

int64_t read_int64(const char* section, const char* key)
{
    const char* value = settings_get(&fe.store, section, key);
    return value ? std::strtoll(value, nullptr, 10) : 0;
}

// The run's notice when settings.ini is something other than a file or a
// folder (a FIFO, a socket, a device), which a write would replace: it is
// left where it is and this run writes no settings.
void pass_over(const char* kind)
{
    std::snprintf(fe.settings_read_notice, sizeof fe.settings_read_notice,
                  "settings not saved this run: %s could not be read: it is %s", path_basename(fe.settings_path),
                  kind);
}

// A settings file too large to be read is kept beside it under a name that
// takes no other file's place (.bak, else .bak.1, .bak.2, ...). False, with
// errno, when it could not be moved.
bool keep_unreadable_file(const char* path)
{
    char backup[PATH_CAPACITY + 8];
    std::snprintf(backup, sizeof backup, "%s.bak", path);
    char kept[PATH_CAPACITY];
    if (!rename_to_free_name(path, backup, kept, sizeof kept)) {
        const int cause = errno;
        log_printf("could not keep the unreadable settings file %s beside it: %s", path, std::strerror(cause));
        errno = cause;
        return false;
    }
    log_printf("settings file %s could not be read; kept as %s", path, kept);
    return true;
}

// How many times a write reads settings.ini again when another instance
// replaced it while this one wrote. Instances write at a person's pace (a
// screen left, a game started, a quit), so the second try all but always
// finds the file at rest; a file replaced at every try fails the write,
// which the next one tries again.
constexpr int SETTINGS_WRITE_TRIES = 8;

// One try of write_over_settings_file on the file at path (no link): the
// file held before it is read, so that the new one replaces it only while
// it is still the one this run's changes were set over.
held_write write_over_file_once(const char* path)
{
    file_hold read;
    if (!read.take(path))
        return held_write::failed;
    settings_store now{};
    settings_load_failure why = settings_load_failure::unreadable;
    held_write outcome = held_write::failed;
    if (settings_load(&now, path, &why)) {
        const int32_t differing = settings_set_changes(&now, &fe.store);
        errno = ENOMEM;
        if (differing == 0)
            outcome = held_write::written;  // it holds them all: nothing to write
        else if (differing > 0)
            outcome = settings_save_over(&now, path, read);
    } else if (why == settings_load_failure::too_large) {
        // Kept aside, the name is free: the next try writes there, or reads
        // what another instance wrote there meanwhile.
        if (keep_unreadable_file(path))
            outcome = held_write::replaced;
    } else if (why == settings_load_failure::unreadable) {
        const char* kind = path_resolved_non_file_kind(path);
        if (kind) {
            pass_over(kind);
            log_printf("%s", fe.settings_read_notice);
        }
        outcome = kind ? held_write::written : settings_save_over(&fe.store, path, read);
    } else if (why == settings_load_failure::out_of_memory) {
        errno = ENOMEM;
    } else if (errno == 0) {
        errno = EIO;  // it ended before its size: changing under the read
    }
    const int cause = errno;
    settings_clear(&now);
    errno = cause;
    return outcome;
}

// This run's changes over settings.ini as it is now (another instance may
// have written it since), the file the links at its path lead to replaced;
// the whole store when there is no file to take them over, or it is too
// large to read (it is kept aside). Nothing is written when the file holds
// them all already. No instance waits for another: a write that finds the
// file replaced once its own is synced reads it again and sets its changes
// over that. True when the file holds this run's settings (or, when it is
// passed over, the run's notice says why it does not); false with errno,
// EAGAIN when the file was replaced at every try.
bool write_over_settings_file()
{
    char path[PATH_CAPACITY];
    if (!link_target(fe.settings_path, path, sizeof path))
        return false;
    for (int tries = 0; tries < SETTINGS_WRITE_TRIES; tries++) {
        const held_write outcome = write_over_file_once(path);
        if (outcome == held_write::written)
            settings_forget_changes(&fe.store, 0);
        if (outcome != held_write::replaced)
            return outcome == held_write::written;
    }
    errno = EAGAIN;
    return false;
}

// Every value into the store, entries marked changed where they differ.
void store_values()
{
    char key[96];
    if (fe.set) {
        std::memcpy(fe.edition_rom_path[fe.edition], fe.rom_path, PATH_CAPACITY);
        for (int32_t e = 0; e < fe.set->count; e++) {
            std::snprintf(key, sizeof key, "rom_%s", fe.set->adapters[e].id);
            settings_set(&fe.store, "paths", key, fe.edition_rom_path[e]);
        }
        if (!fe.edition_unconfirmed)
            settings_set(&fe.store, "ui", "version", adapter().id);
        for (int32_t e = 0; e < fe.set->count; e++) {
            std::snprintf(key, sizeof key, "last_played_%s", fe.set->adapters[e].id);
            char number[32];
            std::snprintf(number, sizeof number, "%lld", (long long)fe.edition_last_played[e]);
            settings_set(&fe.store, "ui", key, number);
        }
    } else {
        settings_set(&fe.store, "paths", "rom", fe.rom_path);
    }
    settings_set(&fe.store, "paths", "browse_dir", fe.browse_dir);

    write_numbers("display");
    write_numbers("audio");
    settings_set(&fe.store, "audio", "device", fe.settings.device);
    write_numbers("ui");
    settings_set_int(&fe.store, "ui", "slot", fe.current_slot);
    write_numbers("input");
    for (int32_t i = 0; i < settings_input_count(); i++)
        if (const char* id = adapter().inputs[i].id)
            write_binding("input", id, fe.input_bindings[i]);
    for (int32_t i = 0; i < hotkey_count; i++)
        write_binding("hotkeys", hotkey_table[i].key, fe.hotkey_bindings[i]);

    if (dip_word_count() > 0) {
        char section[96];
        dip_section(section, sizeof section);
        for (int32_t i = 0; i < dip_word_count(); i++) {
            char value[16];
            std::snprintf(key, sizeof key, "dsw%d", int(i + 1));
            std::snprintf(value, sizeof value, "0x%04X", unsigned(fe.settings.dip_words[i]));
            settings_set(&fe.store, section, key, value);
        }
    }
    for (int32_t i = 0; i < gadget_placement_count(); i++) {
        const gadget_setting& g = fe.settings.gadgets[i];
        char value[64];
        std::snprintf(value, sizeof value, "%d,%d,%d,%d,%d", int(g.enabled), int(g.anchor), int(g.size),
                      int(g.offset_x), int(g.offset_y));
        settings_set(&fe.store, "gadgets", settings_gadget_id(i), value);
    }
}

// The values as read into the store: a value the file holds otherwise (out
// of its range, in another notation, or the edition given on the command
// line) counts as changed; one the file lacks, its default here, does not,
// so that it fills a gap in the file but never takes the place of a value
// another instance wrote meanwhile.
void store_values_as_read()
{
    const int32_t read = fe.store.count;
    store_values();
    settings_forget_changes(&fe.store, read);
}

}  // namespace

int32_t settings_input_count() { return clamp_count(adapter().inputs ? adapter().input_count : 0, ADAPTER_INPUT_MAX); }

bool dip_switch_usable(const dip_switch_def& def)
{
    return def.word >= 0 && def.word < SETTINGS_DIP_WORD_COUNT && def.choice_count >= 1
           && def.choice_count <= DIP_CHOICE_MAX;
}

const char* settings_gadget_id(int32_t index)
{
    if (index < 0 || index >= gadget_placement_count())
        return nullptr;
    if (index < GADGET_BUILTIN_COUNT)
        return builtin_gadget_ids[index];
    const char* id = adapter().gadgets[index - GADGET_BUILTIN_COUNT].id;
    return id ? id : "";
}

void settings_reset_defaults()
{
    fe_settings& s = fe.settings;
    s = fe_settings{};
    s.window_scale = 3;
    s.vsync = 1;
    s.mask_strength = 30;
    s.brightness = 100;
    s.gamma = 100;
    s.border = 1;
    s.rotation = int32_t(adapter().rotation % 4);
    s.volume = 80;
    s.latency_ms = 64;
    s.accent = fe.set ? 6 : 0;
    s.autosave_exit = 1;
    s.autosave_menu = 1;
    s.pause_on_focus_loss = 1;
    s.rewind_mb = 64;
    s.deadzone = DEADZONE_DEFAULT;
    s.menu_combo = MENU_COMBO_DEFAULT;
    for (int32_t i = 0; i < SETTINGS_PLAYER_MAX; i++)
        s.p_controller[i] = i;
    build_dip_defaults(false);
    reset_gadget_placements(0);
    if (std::getenv("SteamDeck") || std::getenv("STEAM_DECK"))
        s.fullscreen = 1;
}

void settings_reset_bindings()
{
    reset_input_bindings();
    for (int32_t i = 0; i < hotkey_count; i++)
        fe.hotkey_bindings[i] = input_binding{hotkey_table[i].default_key, hotkey_table[i].default_alt_key, -1};
}

void settings_read_dip_words()
{
    char section[96];
    dip_section(section, sizeof section);
    build_dip_defaults(true);
    for (int32_t i = 0; i < dip_word_count(); i++) {
        char key[16];
        std::snprintf(key, sizeof key, "dsw%d", int(i + 1));
        fe.settings.dip_words[i] = uint16_t(settings_get_int(&fe.store, section, key, fe.settings.dip_words[i]));
    }
}

void settings_read_edition()
{
    settings_read_dip_words();
    reset_input_bindings();
    read_input_bindings();
    reset_gadget_placements(GADGET_BUILTIN_COUNT);
    read_gadget_placements(GADGET_BUILTIN_COUNT);
}

bool settings_load_file()
{
    fe.settings_file_read = 0;
    settings_load_failure failure = settings_load_failure::unreadable;
    if (!fe.settings_path[0])
        return true;  // no data folder: the defaults
    if (settings_load(&fe.store, fe.settings_path, &failure)) {
        fe.settings_file_read = 1;
        return true;
    }
    fe.settings_file_read = -1;
    switch (failure) {
    case settings_load_failure::unreadable:
        if (const char* kind = path_resolved_non_file_kind(fe.settings_path))
            pass_over(kind);  // logged by settings_read_all, after start-up's first lines
        break;
    case settings_load_failure::too_large:
        log_printf("settings file %s refused: more than %d entries or %" PRIu64 " bytes", fe.settings_path,
                   int(SETTINGS_ENTRY_MAX), SETTINGS_FILE_MAX);
        break;
    case settings_load_failure::out_of_memory:
        log_printf("settings file %s not read: out of memory", fe.settings_path);
        fe.settings_out_of_memory = 1;
        return false;
    case settings_load_failure::read_error: {
        const int cause = errno;
        std::snprintf(fe.settings_read_notice, sizeof fe.settings_read_notice,
                      "settings not saved this run: %s could not be read: %s", path_basename(fe.settings_path),
                      cause ? std::strerror(cause) : "it ended before its size");
        break;  // logged by settings_read_all, after start-up's first lines
    }
    }
    return true;
}

bool settings_read_all()
{
    settings_reset_defaults();
    settings_reset_bindings();
    if (fe.settings_file_read == 0)
        settings_load_file();
    const bool loaded = fe.settings_file_read == 1;
    fe.settings_file_read = 0;
    if (fe.settings_read_notice[0])
        log_printf("%s", fe.settings_read_notice);
    if (!loaded) {
        settings_read_dip_words();  // the defaults, with the log of unusable definitions
        store_values_as_read();
        return !fe.settings_out_of_memory;
    }
    char key[96];
    if (fe.set) {
        for (int32_t e = 0; e < fe.set->count; e++) {
            std::snprintf(key, sizeof key, "rom_%s", fe.set->adapters[e].id);
            read_path(key, fe.edition_rom_path[e]);
        }
        std::memcpy(fe.rom_path, fe.edition_rom_path[fe.edition], PATH_CAPACITY);
        for (int32_t e = 0; e < fe.set->count; e++) {
            std::snprintf(key, sizeof key, "last_played_%s", fe.set->adapters[e].id);
            fe.edition_last_played[e] = read_int64("ui", key);
        }
    } else {
        read_path("rom", fe.rom_path);
    }
    read_path("browse_dir", fe.browse_dir);

    for (const number_row& row : number_rows) {
        int32_t& field = number_field(fe.settings, row);
        field = settings_get_int(&fe.store, row.section, row.key, field);
    }
    int32_t slot = settings_get_int(&fe.store, "ui", "slot", SLOT_FIRST);
    fe.current_slot = slot >= SLOT_FIRST && slot <= SLOT_LAST ? slot : SLOT_FIRST;
    if (const char* device = settings_get(&fe.store, "audio", "device"))
        std::snprintf(fe.settings.device, sizeof fe.settings.device, "%s", device);

    read_input_bindings();
    for (int32_t i = 0; i < hotkey_count; i++)
        read_binding("hotkeys", hotkey_table[i].key, &fe.hotkey_bindings[i]);

    settings_read_dip_words();
    read_gadget_placements(0);

    for (const number_row& row : number_rows) {
        if (!row.clamped)
            continue;
        int32_t& field = number_field(fe.settings, row);
        if (field < row.min)
            field = row.min;
        if (field > row.max)
            field = row.max;
    }
    store_values_as_read();
    return true;
}

void settings_write_all()
{
    store_values();
    if (fe.settings_out_of_memory) {
        log_printf("settings not written: %s was not read (out of memory)", fe.settings_path);
        return;
    }
    if (fe.settings_read_notice[0])
        return;  // the file may be good, or is no file: kept as it is, as start-up told
    if (!fe.settings_path[0])
        return;  // no data folder: nothing is written, as start-up told
    const bool written = write_over_settings_file();
    const int cause = errno;
    if (!written)
        log_printf("could not write settings to %s: %s", message_path(fe.settings_path), std::strerror(cause));
    fe.settings_write_outcome = written ? 0 : cause;
}

void settings_reset_display()
{
    fe_settings kept = fe.settings;
    settings_reset_defaults();
    fe_settings defaults = fe.settings;
    fe.settings = kept;
    for (const number_row& row : number_rows)
        if (is_section(row, "display"))
            number_field(fe.settings, row) = number_field(defaults, row);
}

void settings_reset_all()
{
    settings_reset_defaults();
    settings_reset_bindings();
}

void settings_reset_controls()
{
    settings_reset_bindings();
    fe.settings.deadzone = DEADZONE_DEFAULT;
    fe.settings.menu_combo = MENU_COMBO_DEFAULT;
}
