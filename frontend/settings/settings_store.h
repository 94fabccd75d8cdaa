// settings.ini in memory: an ordered list of (section, key, value) texts
// with lookups, updates and whole-file reads and writes. It knows nothing of
// what the keys mean (that is settings_model's). A hash index over section
// and key makes lookups and sets constant-time, so reading a file is linear
// in its length. An all-zero store is a valid empty store; the store owns
// its array and index. Main thread only.
#pragma once

#include <cstdint>

#include "frontend/base/settings_types.h"
#include "platform/file_saving.h"

// Bounds past which a file is refused as a runaway rather than read: far
// beyond any file the frontend writes (a few hundred entries, a few KB).
inline constexpr int32_t SETTINGS_ENTRY_MAX = 16384;
inline constexpr uint64_t SETTINGS_FILE_MAX = 4u << 20;

enum class settings_load_failure {
    unreadable,     // missing, or something other than a regular file at the path
    too_large,      // beyond SETTINGS_FILE_MAX bytes or SETTINGS_ENTRY_MAX entries
    out_of_memory,  // the file may be perfectly good
    read_error,     // the file is there, but the system did not let it be read
                    // (no free descriptors, an I/O error, no permission): it
                    // may be perfectly good; errno says why
};

// Frees the array; the store is empty afterwards.
void settings_clear(settings_store* store);

// Adds the file's entries over those present. 1 when the file was read, 0
// when it was not: the store is then unchanged (also when memory ran out
// part-way) and *failure, when given, says why; after a read_error errno
// holds the system's cause (0 when the file ended before its size).
int settings_load(settings_store* store, const char* path, settings_load_failure* failure = nullptr);

// Writes every entry as a new file, sections in order of first appearance,
// replacing the file whole. 1 on success; 0 with errno telling why (ENOMEM
// when the text could not be built).
int settings_save(const settings_store* store, const char* path);

// settings_save of a store merged from the file held before it was read:
// the file takes path only while path stands for that file still
// (write_file_atomic_over); replaced, nothing written, when it no longer
// does.
held_write settings_save_over(const settings_store* store, const char* path, const file_hold& read);

// The value of exactly this section and key, or null. Valid until the store
// next changes.
const char* settings_get(const settings_store* store, const char* section, const char* key);

// Sets or adds the value; texts longer than their field are cut. A text
// holding a carriage return or line feed is refused (the entry keeps its old
// value): written out it would add keys or sections of its own. A new entry
// is dropped when memory runs out or the store holds SETTINGS_ENTRY_MAX.
// An entry added or given another value is marked changed (what a load
// sets is not).
void settings_set(settings_store* store, const char* section, const char* key, const char* value);

// Entries from number first on count as unchanged from then on: as they
// were read, or written.
void settings_forget_changes(settings_store* store, int32_t first);

// Every entry of from marked changed set over to's, and every other one that
// to lacks added (unmarked there): what this run changed, over the file as
// another writer may have left it, which keeps what it has. The number of
// to's values that were otherwise or missing, 0 when to held them all
// already; -1 when an entry could not be added (memory, or the entry cap).
int32_t settings_set_changes(settings_store* to, const settings_store* from);

// The value as a number in C notation (0x hexadecimal, leading 0 octal),
// stopping at the first character that is not part of it and saturating to
// the 32-bit range; the fallback when missing, empty or not a number.
int32_t settings_get_int(const settings_store* store, const char* section, const char* key, int32_t fallback);
void settings_set_int(settings_store* store, const char* section, const char* key, int32_t value);

// True when the text can be stored as a value (no carriage return or line
// feed). Paths that are to be kept in settings.ini are checked with it where
// they enter.
bool settings_text_storable(const char* text);
