// Where the frontend keeps its files: the program's folder in portable mode,
// else the per-user folder named after the application.
#pragma once

#include <cstddef>

inline constexpr size_t APP_NAME_CAPACITY = 128;

// The application name for the per-user folder, made from title: a colon
// becomes " -" (taking the place of a blank before it), each of < > " / \ | ? *
// an underscore; never more than 126 bytes.
void fe_app_name(const char* title, char out[APP_NAME_CAPACITY]);

// Room kept in a path for the longest name the frontend puts below its data
// folder (a slot's backup in its game's folder, with a writer's temporary
// name behind it).
inline constexpr size_t DATA_NAME_ROOM = 128;

// What a file that belongs in the data folder is refused with when no
// folder can be used.
inline constexpr char NO_DATA_FOLDER[] = "no data folder can be used";

// Whether the frontend can keep its files in the folder: it is made when
// missing, must be a folder the program may write in, and leave room in a
// path for the names below it. 1, or 0 with the reason.
int fe_data_dir_usable(const char* path, char* reason, size_t reason_size);

// Why there is no per-user folder.
inline constexpr char NO_HOME_FOLDER[] =
    "neither XDG_DATA_HOME nor HOME is an absolute path, and the user's account has no home folder";

// Chooses and makes the data folder into out (PATH_CAPACITY bytes). base_dir
// is the program's folder ("" when unknown); portable is the "--portable"
// option. The wanted folder is the program's in portable mode (base_dir known
// and APPIMAGE unset), else the per-user folder of "Quillbarrow" and the
// application name below $XDG_DATA_HOME or <home>/.local/share, each taken
// only when it is an absolute path (home_dir: $HOME, else the account's home
// folder). When it cannot be used, the program's folder takes its place if
// that can; when neither can, out is "" and nothing is to be written. notice
// then says so ("data folder <path> not usable: <reason>; using <path>", or
// "no per-user data folder: ..." when there is no home folder); it is "" when
// the wanted folder is used. Neither the working folder nor the file system's
// root (an empty HOME) is ever taken for one.
void fe_choose_data_dir(const char* base_dir, bool portable, const char* title, char* out, char* notice,
                        size_t notice_size);

// Removes the temporary files that writers which no longer run left in the
// data folder's folders (the folder itself for settings.ini, states/ and each
// game's folder in it, nvram/, screenshots/), and logs how many went.
void fe_remove_stale_temporaries();
