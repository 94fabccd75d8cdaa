// Comma-separated numbers in settings values ("%d,%d,%d"): each number may
// have blanks and a sign before it, the comma must follow the digits at once.
#pragma once

#include <cstdint>

// Reads up to count numbers into out, saturating each to the 32-bit range;
// returns how many were read before the first that does not parse.
int32_t settings_parse_tuple(const char* text, int32_t* out, int32_t count);
