// Folder and drive listings, sorted as a file browser shows them.
#pragma once

#include <cstdint>

// One entry of a listing. In a drive listing the name is the full path of
// the location ("/" or a mounted folder).
struct dir_entry {
    char name[512];
    int32_t is_dir;
};

// Lists the folder: regular files and folders (links followed), without
// dot-files, sockets, FIFOs, devices or broken links; sorted folders first,
// then by name with ASCII letters folded. Returns the count and sets *out to
// a malloc'd array (also for 0 entries) that the caller frees, or -1 when the
// folder cannot be listed. Running out of memory while growing ends the
// listing early.
int list_dir(const char* folder, dir_entry** out);

// The same listing with every visible name, whatever stands there: links
// (broken ones too), sockets, FIFOs and devices besides files and folders.
// is_dir is 1 for a folder (links followed).
int list_dir_every_name(const char* folder, dir_entry** out);

// The locations to browse from: "/" first, then the folders under
// /media/$USER, /run/media/$USER and /mnt (each group sorted as list_dir
// sorts), all marked as folders. Returns the count with a malloc'd array in
// *out, or -1 when no memory is left.
int list_drives(dir_entry** out);

// The listing order, as a qsort comparator over dir_entry.
int dir_entry_compare(const void* a, const void* b);
