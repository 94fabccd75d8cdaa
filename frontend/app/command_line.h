// The frontend's command line: the options gathered from argv and the usage
// text. Parsing only records what was asked; fe_main applies it.
#pragma once

#include <cstdint>
#include <cstdio>

struct fe_options {
    const char* rom_path = nullptr;      // "--rom" or a bare path
    int32_t fullscreen = -1;             // -1 none, 1 "--fullscreen", 0 "--windowed"
    int32_t scale = 0;                   // "--scale", 1..8 once given
    int32_t window_w = 0, window_h = 0;  // "--window WxH"
    int32_t portable = 0;
    const char* profile_file = nullptr;
    const char* state_file = nullptr;
    int32_t no_menu = 0;
    int32_t rotation = -1;  // "--rotate", 0..3 once given
    int32_t frames = 0;     // "--frames"
    const char* screenshot_path = nullptr;
    int32_t help = 0;  // "--help" or "-h" was seen
};

// Reads argv[1..argc-1] in order. hosting_set: an adapter_set is hosted, so
// "--version" consumes the id behind it (the entry has applied it). Numbers
// that do not read as a decimal within range leave the option unset.
fe_options fe_parse_command_line(int argc, char** argv, bool hosting_set);

// A decimal number as atoi reads it (leading blanks, a sign, then digits,
// anything behind ignored); false when there are no digits or the value
// leaves the 32-bit range.
bool fe_parse_int(const char* text, int32_t* out);

// The usage: argv0's line, the options with rom_hint, and, when edition_ids
// is not null, the "--version" line listing the count ids.
void fe_print_usage(FILE* out, const char* argv0, const char* rom_hint, const char* const* edition_ids, int count);
