// frontend_state: the frontend's one process-wide record, shared by every
// part of the frontend on the main thread. It is a static, trivially
// copyable record (never on the stack), zeroed whole by the entry before
// anything else; each part of the frontend owns some of its fields.
#pragma once

#include <SDL_gamecontroller.h>

#include <cstdint>
#include <type_traits>

#include "frontend/game_adapter.h"
#include "frontend/game_profile.h"
#include "frontend/input_bindings.h"
#include "frontend/menu_system.h"
#include "frontend/settings_model.h"
#include "frontend/settings_store.h"
#include "platform/platform_files.h"

struct frontend_state {
    // Entry and edition choice.
    const game_adapter* adapter;  // always &working_adapter after the entry
    const adapter_set* set;       // none when a single game_adapter is hosted
    int32_t edition;              // index into set->adapters
    game_adapter working_adapter; // copy of the chosen edition; patched by the profile
    char edition_rom_path[adapter_set_max][path_capacity];
    char rom_path[path_capacity]; // the current edition's ROM path

    // Data folder and its files.
    char data_dir[path_capacity];
    char settings_path[path_capacity];
    char states_dir[path_capacity];
    char nvram_dir[path_capacity];
    char screenshots_dir[path_capacity];
    char movies_dir[path_capacity];
    char log_path[path_capacity];
    char base_path[path_capacity];  // the program's folder ("" when unknown), "/"-ended

    // Settings.
    settings_store store;
    fe_settings settings;
    input_binding input_bindings[adapter_input_max];
    input_binding hotkey_bindings[hotkey_count];
    int32_t settings_file_unreadable;  // settings.ini exists but could not be read
    // Values settings.ini carries for other parts.
    char browse_dir[path_capacity];            // the ROM browser's folder
    int32_t current_slot;                      // save slot, 1 to 10
    int64_t edition_last_played[adapter_set_max];  // seconds since 1970, 0 never

    // Input.
    SDL_GameController* controllers[input_controller_max];
    int32_t controller_count;

    // Profile and features.
    game_profile profile;
    int32_t feature_enabled[profile_feature_count];
    char feature_summary[feature_summary_size];

    // Menu and notices.
    int32_t menu_active;
    menu_stack menu;
    char toast_text[160];
    char box_title[64];
    char box_text[700];
    int32_t confirm_action;
    int32_t confirm_value;
    char confirm_text[256];
};

static_assert(std::is_trivially_copyable_v<frontend_state>);

extern frontend_state fe;
