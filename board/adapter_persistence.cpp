// The adapter's save-state, NVRAM and rewind slots. Running out of memory
// in any of them gives the slot's failure result, told as memory where the
// slot tells a cause; the board stays as it was.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/board_state.h"
#include "board/game_adapters.h"
#include "board/nvram_blob.h"
#include "board/rewind.h"
#include "board/save_state.h"
#include "core/shared_memory.h"
#include "platform/log.h"
#include "platform/scratch_buffer.h"

namespace {

constexpr const char* STATE_REFUSED = "This state belongs to another version, ROM revision or build of the runtime.";
constexpr const char* STATE_DAMAGED = "The state file is damaged or does not match this version.";
constexpr const char* STATE_NO_MEMORY = "not enough memory to load the state";

board_state* loaded_board() { return adapter_loaded ? adapter_board : nullptr; }

}  // namespace

uint8_t* adapter_save_state(size_t* length)
{
    board_state* b = loaded_board();
    if (!b || !length)
        return nullptr;
    try {
        state_stream& payload = b->saved_payload;
        if (!state_save(*b, payload)) {
            errno = EIO;
            return nullptr;
        }
        auto* block = static_cast<uint8_t*>(std::malloc(payload.empty() ? 1 : payload.size()));
        if (!block) {
            errno = ENOMEM;
            return nullptr;
        }
        advise_huge_pages(block, payload.size());  // fresh pages: a fault each on first touch
        std::memcpy(block, payload.data(), payload.size());
        *length = payload.size();
        return block;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

bool adapter_check_state(const uint8_t* data, size_t length, char* msg, size_t msg_size)
{
    const board_state* b = loaded_board();
    if (b && state_check_header(*b, data, length))
        return true;
    adapter_write_message(msg, msg_size, STATE_REFUSED);
    return false;
}

bool adapter_load_state(const uint8_t* data, size_t length, char* msg, size_t msg_size)
{
    board_state* b = loaded_board();
    bool ok = false;
    const char* refusal = STATE_DAMAGED;
    try {
        ok = b && state_load(*b, data, length);
    } catch (const std::bad_alloc&) {
        refusal = STATE_NO_MEMORY;  // a good state must never be taken for a damaged one
    }
    if (!ok) {
        adapter_write_message(msg, msg_size, refusal);
        return false;
    }
    adapter_empty_audio_queue();
    return true;
}

size_t adapter_nvram_save(uint8_t* out, size_t capacity)
{
    const board_state* b = loaded_board();
    if (!b || !out || capacity < NVRAM_EMPTY_BLOB)
        return 0;
    try {
        std::vector<uint8_t> blob;
        nvram_build(*b, blob);
        if (blob.size() > capacity) {
            log_printf("NAND flash changes too large for the NVRAM file (%zu bytes); only the EEPROM is kept",
                       blob.size());
            nvram_drop_nand_changes(blob);
        }
        std::memcpy(out, blob.data(), blob.size());
        adapter_nvram_image = std::move(blob);
        return adapter_nvram_image.size();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return 0;
    }
}

// A boot that runs out of memory boots the board again with the NVRAM it
// had, as load_rom or a reset would leave it, so the game goes on: false with
// errno ENOMEM (or the resource the system refused, such as EMFILE). Only
// when that fails too is the board dropped.
bool adapter_nvram_load(const uint8_t* data, size_t length)
{
    board_state* b = loaded_board();
    if (!b || !nvram_blob_accepted(data, length)) {
        errno = nvram_blob_marked(data, length) ? EINVAL : EILSEQ;
        return false;
    }
    std::vector<uint8_t> kept, eeprom, nand_changes;
    try {
        kept.assign(data, data + length);
        rtc9701_export_eeprom(b->rtc, eeprom);
        board_nand_changes(*b, nand_changes);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    try {
        board_boot(b, data + NVRAM_EEPROM_OFFSET, NVRAM_LIST_OFFSET - NVRAM_EEPROM_OFFSET, data + NVRAM_LIST_OFFSET,
                   length - NVRAM_LIST_OFFSET);
    } catch (const std::bad_alloc& e) {
        log_printf("NVRAM not loaded: %s", adapter_failure_text(e));
        adapter_boot_again(eeprom.data(), eeprom.size(), nand_changes.data(), nand_changes.size());
        adapter_empty_audio_queue();
        errno = allocation_failure_cause(e);
        return false;
    }
    adapter_nvram_image = std::move(kept);
    adapter_empty_audio_queue();
    return true;
}

bool adapter_nvram_dirty()
{
    const board_state* b = loaded_board();
    if (!b)
        return false;
    try {
        std::vector<uint8_t> blob;
        nvram_build(*b, blob);
        return blob != adapter_nvram_image;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

uint8_t* adapter_rewind_snapshot(size_t* length)
{
    board_state* b = loaded_board();
    if (!b || !length)
        return nullptr;
    try {
        return rewind_make_delta(*b, *length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool adapter_rewind_restore(const uint8_t* data, size_t length, int step)
{
    board_state* b = loaded_board();
    if (!b)
        return false;
    try {
        if (!rewind_apply_delta(*b, data, length, step != 0))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    adapter_empty_audio_queue();
    return true;
}

void adapter_rewind_reset()
{
    if (board_state* b = loaded_board())
        b->rewind_base_valid = 0;
}
