// Game profiles: a small JSON file per game that adjusts its presentation
// (title, subtitle, ROM hint, aspect, rotation, theme) and switches features.
// The reader scans the file's bytes in place and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/base/game_types.h"

// The scanner over JSON text; the first error's text is kept.
struct json_cursor {
    const char* pos;  // next byte
    const char* end;  // one past the last byte
    int32_t failed;
    char error[160];
};

// Reads a string whose opening quote has been consumed into out (cut to
// size - 1 bytes and terminated when size > 0); out null only skips it.
void json_read_string(json_cursor* cursor, char* out, size_t size);

// Skips one value of any kind; depth is the nesting of the enclosing level.
void json_skip_value(json_cursor* cursor, int32_t depth);

// Fills the profile from JSON text: 1 when loaded, else 0 with the reason in
// profile->error.
int parse_profile(game_profile* profile, const char* data, size_t length);

// The display aspects a profile may ask for: from 1:4 to 4:1, so that the
// picture, turned or not, stands at least a quarter of the smallest
// window's side (60 of its 240 pixels) in either direction.
inline constexpr double PROFILE_ASPECT_MIN = 0.25;
inline constexpr double PROFILE_ASPECT_MAX = 4;
// Whether a profile's aspect passes: 0 (none asked for) or within the bounds;
// anything else, NaN included, is "display.aspect is out of range".
bool profile_aspect_allowed(double aspect);

// The largest profile file read. The fields a profile fills hold under 500
// characters (under 3 kB even when every one is written as a \u escape), so
// a quarter of a megabyte leaves room for any keys and notes a packager adds;
// anything larger is no profile and is refused before it is read.
inline constexpr uint64_t PROFILE_FILE_MAX = 256u << 10;

// Reads the file whole, within PROFILE_FILE_MAX, and parses it; sets path on
// success. A file that cannot be read clears the profile and gives
// "cannot read %s", one too large "cannot read %s: it is too large (...)".
int load_profile(game_profile* profile, const char* path);

// The first existing profile file ("<profile id or game id>.json"): the
// explicit path, then the data folder's, the program folder's and the shared
// profiles folders. Returns out (2048 bytes) or null.
const char* profile_find(const char* game_id, const char* profile_id, const char* explicit_path, char* out);

// Finds, loads, checks and applies the running game's profile to the working
// adapter and resolves feature_enabled and feature_summary. An explicit path
// that names no file is logged, and the usual folders are searched.
void profile_apply(const char* explicit_path);

// "save_states" ... "widescreen"; "?" outside 0..7.
const char* profile_feature_name(int32_t index);
