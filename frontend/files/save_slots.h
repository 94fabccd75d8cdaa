// Save-state slots: eleven files per game and ROM revision (slot 0 the
// autosave, 1 to 10 the user's) in states/"<id>-<fingerprint>"/, each
// replacing its previous file atomically and keeping it as "<file>.bak",
// and the index of their contents that the save and load screens draw.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/files/festate.h"
#include "platform/paths.h"

// The slot file's path (PATH_CAPACITY bytes): "autosave.fest" or
// "slot%02d.fest" in the game's folder, which is created on every call.
// False when the path does not fit.
bool slot_path(int32_t slot, char* out);
// Why a save failed, for a caller that tells it beside the save's own notice:
// the file it was to write ("" when none could be formed) and the cause.
struct save_failure {
    char path[PATH_CAPACITY];
    char reason[128];
};
// Saves the running game into slot 0 (autosave) to 10, with its notice;
// false when it failed, and then why in failure when one is given.
bool slot_save(int32_t slot, save_failure* failure = nullptr);
// Loads the slot into the running game; 1 on success. A slot whose file is
// missing is empty (its notice), whatever stands beside it: its backup is
// never read. A failure leaves the game as it was and says why in the
// message box.
int32_t slot_load(int32_t slot);
// Deletes the slot's file once what killed saves of it left is finished, so
// that none of it comes back; its backup stays, the way back from a delete
// regretted.
void slot_delete(int32_t slot);
// Reads all eleven slots into the index (fe.slots) and clears slot_index_stale.
void slot_index_refresh();
// Finishes the saves of slot files that a kill cut short
// (finish_interrupted_saves in every game's folder), saying in the log what
// it put back. Runs at start-up, before the sweep of temporary files.
void slot_files_finish_interrupted_saves();
// Destroys the slots' thumbnails and empties the index.
void slot_info_clear();
