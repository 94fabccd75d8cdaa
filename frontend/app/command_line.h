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
    int32_t frames = 0;     // "--frames", 1..INT32_MAX once given; 0: no limit
    // "--frames" stood without a frame count; frames_value is what stood in
    // its place (null at the end of the line). fe_main refuses the run.
    int32_t frames_refused = 0;
    const char* frames_value = nullptr;
    const char* screenshot_path = nullptr;
    int32_t help = 0;  // "--help" or "-h" was seen
};

// Receives one line (printf-style, no line end) for each argument passed over
// and each value that does not read; log_printf fits.
using fe_note_fn = void (*)(const char* format, ...);

// Reads argv[1..argc-1] in order. hosting_set: an adapter_set is hosted, so
// "--version" consumes the id behind it (the entry has applied it). Numbers
// that do not read as a decimal within range leave the option unset. An
// option that takes a value and is followed by an option (fe_is_option) or
// by nothing has no value: it is passed over and the next argument is read
// as an option. With note, each argument passed over is said.
fe_options fe_parse_command_line(int argc, char** argv, bool hosting_set, fe_note_fn note = nullptr);

// Whether an argument is an option rather than a value: it begins with '-'
// and is not a negative number ("-5").
bool fe_is_option(const char* arg);

// A decimal number as atoi reads it (leading blanks, a sign, then digits,
// anything behind ignored); false when there are no digits or the value
// leaves the 32-bit range.
bool fe_parse_int(const char* text, int32_t* out);

// A frame count: decimal digits only, nothing before or behind them, from 1
// to INT32_MAX.
bool fe_parse_frame_count(const char* text, int32_t* out);

// The usage: argv0's line, the options with rom_hint, and, when edition_ids
// is not null, the "--version" line listing the count ids.
void fe_print_usage(FILE* out, const char* argv0, const char* rom_hint, const char* const* edition_ids, int count);
