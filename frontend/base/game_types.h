// The game's data as the shared record holds it: a game profile with its
// features, and the editions' ROM status. Data only; game/ holds what works
// on it.
#pragma once

#include <cstddef>
#include <cstdint>

enum profile_feature : int32_t {
    feature_save_states,
    feature_rewind,
    feature_nvram,
    feature_input_movies,
    feature_gadgets,
    feature_input_display,
    feature_screenshots,
    feature_widescreen,
    profile_feature_count
};

inline constexpr size_t FEATURE_SUMMARY_SIZE = 400;

struct game_profile {
    int32_t loaded;  // 1 after a successful parse and check
    char path[512];  // the file it was loaded from
    char id[32];
    char title[96];
    char subtitle[128];
    char manufacturer[96];
    char year[16];
    char rom_hint[64];
    double aspect;          // 0 when absent
    int32_t rotation;       // degrees; -1 when absent
    int32_t players;        // 0 when absent
    int32_t integer_scale;  // 1 true, 0 false, -1 null or absent
    char accent[16];
    int32_t features[profile_feature_count];  // 1 true, 0 false, -1 null or absent
    char error[256];                          // why the last load failed
};

enum rom_status : int32_t {
    rom_status_ready = 1,
    rom_status_not_set = 2,
    rom_status_not_usable = 3,
    rom_status_not_playable = 4,
};

// The status texts, and the message buffer check_rom fills for them.
inline constexpr size_t ROM_STATUS_TEXT_SIZE = 300;
