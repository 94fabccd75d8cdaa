// Finishing a save that was killed part way (write_file_keeping_backup):
// whatever its step, the file's name then holds a whole file and its backup
// the file that one replaced, when they were written.
//
// A killed save's files are decided by what they are, never by their times
// (a file restored from an archive keeps its old time, a clock may run
// behind): the leftovers of a writer that is gone are finished before any
// later save or delete of that file (at the start, and by
// finish_interrupted_saves_of), so that a replaced file's second name found
// is always the one of the file's latest save.
#pragma once

// Whether the file at the path is whole, as its own format tells.
using whole_file_check = bool (*)(const char* path);

// Puts back, in the folder (not below it), the files that writers which are
// gone (judge_temporary_writer: by the writer's lock on them) left under
// temporary names, whatever their age:
// - a whole new file (by is_whole) takes its target's name when that is
//   empty; while a file stands there the new one was never put in place
//   and goes;
// - a replaced file's second name (a target ending in BACKUP_SUFFIX) takes
//   the file's own name when that is empty; it goes when it is only a
//   second name of the file or of the backup; else (another file took the
//   file's name) it takes the backup's name.
// New files are finished first, so that a second name is judged against the
// file that is to stand at the name. A file one of whose saves still runs,
// or whose files another finisher holds, keeps all its saves' files, for
// that one to finish; a file that cannot be opened, and where no lock tells
// the files of a writer that may still run, are left to their writer. Each
// name is removed or renamed only while it names the file held. Everything
// else is the sweep's (remove_stale_temporaries). Returns how many files
// were put back.
int finish_interrupted_saves(const char* folder, whole_file_check is_whole);

// finish_interrupted_saves for the saves of one file alone: the temporary
// files of path and of its backup, but for own (a temporary file of the
// caller's, when given). *running, when given, tells whether another save
// of the file still runs or another finisher holds its files (they are then
// left as they are). Called before the file is saved or deleted.
int finish_interrupted_saves_of(const char* path, whole_file_check is_whole, const char* own = nullptr,
                                bool* running = nullptr);
