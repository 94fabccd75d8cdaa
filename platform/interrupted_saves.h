// Finishing, at the next start, a save that was killed part way
// (write_file_keeping_backup): whatever its step, the file's name then holds
// a whole file and its backup the file that one replaced, when they were
// written.
#pragma once

#include <ctime>

// Whether the file at the path is whole, as its own format tells.
using whole_file_check = bool (*)(const char* path);

// Puts back, in the folder (not below it), the files that writers which no
// longer run (temporary_writer_may_run) left under temporary names:
// - a whole new file (by is_whole) whose target's name is empty takes it;
// - a replaced file's second name (a target ending in BACKUP_SUFFIX) takes
//   the file's own name when that is empty, else the backup's name when the
//   file there is another one and the backup is missing or was not written
//   after it (by modification time); it goes when it is only a second name
//   of the backup, or was written before both the file and the backup (a
//   later save finished since); when it is only a second name of the file,
//   it goes once it was last changed a minute before now.
// Nothing else is touched: what stays is the sweep's
// (remove_stale_temporaries), which runs after this. Returns how many files
// were put back.
int finish_interrupted_saves(const char* folder, time_t now, whole_file_check is_whole);
