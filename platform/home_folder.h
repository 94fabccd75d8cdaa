// The user's home folder.
#pragma once

#include <cstddef>

// The user's home folder: $HOME when it is an absolute path, else the
// account's home folder (home_dir_account_lookup) when that is one. An empty
// or relative $HOME names no folder of the user's (it would be read from the
// working folder). 0 (buffer untouched) when there is none or it does not fit.
int home_dir(char* out, size_t size);

// Where home_dir finds the account's home folder: the password database
// (getpwuid_r) unless tests put a lookup of their own in its place. Writes
// the folder into out, 1 when there is one that fits.
using account_home_lookup = int (*)(char* out, size_t size);
extern account_home_lookup home_dir_account_lookup;
