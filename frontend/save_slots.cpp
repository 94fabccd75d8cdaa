// Stand-ins until save-state slots exist: no container is accepted and no
// slot is written.
#include "frontend/save_slots.h"

#include <cstdio>

#include "frontend/frontend_state.h"
#include "frontend/menu_system.h"

const uint8_t* festate_read(const uint8_t*, size_t, slot_info*, size_t*, char* error, size_t error_size)
{
    snprintf(error, error_size, "save-state files are not supported yet");
    return nullptr;
}

void slot_save(int32_t slot)
{
    ui_toast("Slot %d: saving is not available yet", int(slot));
}

int32_t slot_load(int32_t slot)
{
    ui_toast("Slot %d: loading is not available yet", int(slot));
    return 0;
}

void slot_index_refresh()
{
    fe.slot_index_stale = 0;
}

void slot_info_clear() {}
