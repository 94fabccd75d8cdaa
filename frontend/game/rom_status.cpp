// The ROM status of every edition of the set.
#include "frontend/game/rom_status.h"

#include <cstdio>
#include <cstring>

#include "frontend/base/frontend_state.h"

// Tests the cases in order of precedence: an edition marked not playable stays so whatever its
// path, then comes a missing path, then the loaded ROM, and only then is the file checked.
void rom_status_update()
{
    if (!fe.set)
        return;
    // Has to come first, because the loop reads the paths from this table and would otherwise
    // judge the current edition by an old one.
    std::memcpy(fe.edition_rom_path[fe.edition], fe.rom_path, PATH_CAPACITY);
    for (int32_t i = 0; i < fe.set->count && i < ADAPTER_SET_MAX; i++) {
        const game_adapter& a = fe.set->adapters[i];
        const char* path = fe.edition_rom_path[i];
        char* text = fe.edition_status_text[i];
        int32_t& status = fe.edition_status[i];
        // The ready cases write no text, so an earlier message must be removed here.
        text[0] = 0;
        if (adapter_text_given(a.not_playable)) {
            status = rom_status_not_playable;
            std::snprintf(text, ROM_STATUS_TEXT_SIZE, "%s", a.not_playable);
        } else if (!path[0]) {
            status = rom_status_not_set;
            std::snprintf(text, ROM_STATUS_TEXT_SIZE, "No ROM set configured (expected %s).",
                          a.rom_hint ? a.rom_hint : "");
        } else if (i == fe.edition && fe.rom_loaded) {
            status = rom_status_ready;
        } else {
            char message[ROM_STATUS_TEXT_SIZE] = {};
            // An adapter without check_rom counts as not usable, with an empty message because the
            // buffer starts zeroed.
            if (a.check_rom && a.check_rom(path, message, sizeof message)) {
                status = rom_status_ready;
            } else {
                status = rom_status_not_usable;
                message[sizeof message - 1] = 0;  // a slot that filled the buffer whole
                std::memcpy(text, message, sizeof message);
            }
        }
    }
}
