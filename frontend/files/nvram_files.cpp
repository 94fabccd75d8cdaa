#include "frontend/files/nvram_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/ui/menu_system.h"
#include "platform/file_read.h"
#include "platform/file_saving.h"
#include "platform/paths.h"
#include "platform/log.h"

namespace {

// The file name "<id>-<fingerprint>.nv" is at most 63 characters: the id is
// cut, never the fingerprint, so two ROM revisions never share a file.
constexpr int FILE_NAME_MAX = 63;
constexpr int FILE_NAME_TAIL = 12;  // "-%08X.nv"

// Where nvram_save writes: one block for the rest of the run once it could
// be had, as large as the largest blob (asked for again at each save until
// then). Its pages are only touched as far as a blob reaches.
uint8_t* nvram_buffer()
{
    static uint8_t* buffer = nullptr;
    if (!buffer)
        buffer = static_cast<uint8_t*>(std::calloc(1, ADAPTER_NVRAM_CAPACITY));
    return buffer;
}

bool nvram_path(char* out)
{
    const game_adapter* a = fe.adapter;
    char name[FILE_NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%.*s-%08X.nv", FILE_NAME_MAX - FILE_NAME_TAIL, a->id ? a->id : "",
                  unsigned(a->rom_fingerprint ? a->rom_fingerprint() : 0));
    // No data folder: nothing is read or written (start-up told).
    return fe.nvram_dir[0] && path_join(out, PATH_CAPACITY, fe.nvram_dir, name) == 1;
}

// Moves a file that nvram_load refused out of the way of the next save; one
// copy is kept.
bool keep_rejected(const char* path)
{
    char aside[PATH_CAPACITY];
    if (std::snprintf(aside, sizeof aside, "%s.rejected", path) >= int(sizeof aside) || std::rename(path, aside) != 0)
        return false;
    log_printf("NVRAM file %s kept as %s", message_path(path), message_path(aside));
    fe.nvram_rejected = 0;
    return true;
}

// Whether a refused read says the file is none of ours (a folder, no
// regular file, too large), as against a passing cause (descriptors, memory,
// an I/O error) that leaves the file as good as it was.
bool refused_for_what_it_is(int cause) { return cause == EISDIR || cause == ENODEV || cause == EFBIG; }

// A good file that could not be taken this run is neither kept aside nor
// written over until the next load: the NVRAM it holds would be lost.
void hold_file(const char* path, const char* reason)
{
    fe.nvram_held = 1;
    ui_toast("NVRAM not saved this run: %s could not be read: %s", message_path(path_basename(path)), reason);
}

}  // namespace

void nvram_file_save()
{
    const game_adapter* a = fe.adapter;
    if (!a->nvram_save || !fe.rom_loaded)
        return;
    char path[PATH_CAPACITY];
    if (fe.nvram_held || !nvram_path(path))
        return;
    // An existing file is rewritten only when the NVRAM changed since the
    // last save, or when that save failed (the board then believes it saved).
    if (path_is_file(path) && !fe.nvram_rejected && !fe.nvram_retry && !(a->nvram_dirty && a->nvram_dirty()))
        return;
    uint8_t* buffer = nvram_buffer();
    errno = 0;
    const size_t length = buffer ? a->nvram_save(buffer, ADAPTER_NVRAM_CAPACITY) : 0;
    // Without the memory for the blob (this buffer or the board's own) the
    // save failed as a write does, and is tried again at the next occasion.
    const bool no_memory = !buffer || (length == 0 && errno == ENOMEM);
    if (length == 0 && !no_memory)
        return;
    make_dirs(fe.nvram_dir);
    const bool written = !no_memory && (!fe.nvram_rejected || !path_is_file(path) || keep_rejected(path))
                         && write_file_atomic(path, buffer, length);
    const int cause = no_memory ? ENOMEM : errno;
    fe.nvram_retry = !written;
    if (!written)
        log_printf("NVRAM save failed: %s", path);
    ui_toast_failure_once(&fe.nvram_write_cause, written ? 0 : cause, "NVRAM");
}

void nvram_file_restore()
{
    const game_adapter* a = fe.adapter;
    fe.nvram_rejected = 0;
    fe.nvram_retry = 0;
    fe.nvram_held = 0;
    char path[PATH_CAPACITY];
    if (!a->nvram_load || !nvram_path(path))
        return;
    size_t length = 0;
    char reason[FILE_REFUSAL_CAPACITY] = "";
    // No block the board writes is larger than the buffer it writes into.
    char* data = read_file_within(path, ADAPTER_NVRAM_CAPACITY, &length, reason, sizeof reason);
    if (!data) {
        const int cause = errno;
        if (cause == ENOENT)
            return;
        log_printf("NVRAM file %s not restored: %s", message_path(path), reason);
        // What is no NVRAM file by its kind or size is kept aside before the
        // game's own NVRAM is saved in its place; one the system did not let
        // be read is the user's still, and stays as it is.
        if (!refused_for_what_it_is(cause))
            hold_file(path, reason);
        else if (path_is_file(path))
            fe.nvram_rejected = 1;
        return;
    }
    errno = 0;
    if (a->nvram_load(reinterpret_cast<const uint8_t*>(data), length)) {
        log_printf("NVRAM restored from %s", path);
    } else if (errno == EILSEQ) {
        log_printf("NVRAM file %s ignored: not an NVRAM file", path);
        fe.nvram_rejected = 1;
    } else if (errno == EINVAL || errno == 0) {
        log_printf("NVRAM file %s ignored (unexpected size %zu)", path, length);
        fe.nvram_rejected = 1;
    } else {
        // The board could not boot with it: memory, or another resource.
        const char* why = errno == ENOMEM ? "out of memory" : std::strerror(errno);
        log_printf("NVRAM file %s not restored: %s", message_path(path), why);
        hold_file(path, why);
    }
    std::free(data);
}
