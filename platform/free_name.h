// Moving a file aside under a name that takes nothing's place.
#pragma once

#include <cstddef>

// How many names rename_to_free_name tries: base, then base.1 to base.999.
inline constexpr int FREE_NAME_TRIES = 1000;

// Moves what stands at path to the first of base, base.1, base.2, ... that
// names nothing, never over anything there. 1 with the name taken in out;
// 0 with errno (EEXIST when every name is taken, ENAMETOOLONG when one does
// not fit out), path as it was.
int rename_to_free_name(const char* path, const char* base, char* out, size_t size);
