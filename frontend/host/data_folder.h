// Where the frontend keeps its files: the program's folder in portable mode,
// else the per-user preference folder named after the application.
#pragma once

#include <cstddef>

inline constexpr size_t APP_NAME_CAPACITY = 128;

// The application name for the preference folder, made from title: a colon
// becomes " -" (taking the place of a blank before it), each of < > " / \ | ? *
// an underscore; never more than 126 bytes.
void fe_app_name(const char* title, char out[APP_NAME_CAPACITY]);

// Chooses the data folder into out (PATH_CAPACITY bytes). base_dir is the
// program's folder ("" when unknown); portable is the "--portable" option.
// Portable mode needs base_dir known and APPIMAGE unset; otherwise the
// preference folder of "Quillbarrow" and the application name, or base_dir
// when that cannot be had.
void fe_choose_data_dir(const char* base_dir, bool portable, const char* title, char* out);

// Removes the temporary files that writers which no longer run left in the
// data folder's folders (the folder itself for settings.ini, states/ and each
// game's folder in it, nvram/, screenshots/), and logs how many went.
void fe_remove_stale_temporaries();
