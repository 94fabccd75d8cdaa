// The Save State (11) and Load State (12) screens: the slot list, each row
// with its time or state, and the preview of the row under the cursor.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/screens/game_screens.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/files/save_slots.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/host/video_output.h"

namespace {

void draw(const char* text, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t align)
{
    ui_draw_text(fe.renderer, text, x, y, size, colour, align);
}

// A slot as the questions name it: "Autosave" or "Slot N", without the mark
// its row may carry.
struct slot_name {
    char text[16];
    // Slot 0 is the autosave. A temporary lives until the end of the full expression, so
    // slot_name(slot).text can be passed straight into a call, but the pointer must not be kept
    // after it.
    explicit slot_name(int32_t slot)
    {
        if (slot == 0)
            std::snprintf(text, sizeof text, "Autosave");
        else
            std::snprintf(text, sizeof text, "Slot %d", int(slot));
    }
};

// An occupied slot is not written here: the question carries the slot number and this returns.
// exists is tested rather than usable, so even an unreadable save is not replaced unasked.
void save_into(int32_t slot, const menu_row& row)
{
    if (fe.slots[slot].exists) {
        ui_confirm_open(CONFIRM_OVERWRITE_SLOT, slot, "Overwrite %s (saved %s)?", slot_name(slot).text, row.value);
        return;
    }
    slot_save(slot);
    fe.current_slot = slot;
    slot_index_refresh();
    menu_pop();
    // With the pause screen back on top the save was made from a paused game, which now goes on.
    // The depth is tested first because the pop may have emptied the stack that menu_top reads.
    if (fe.menu_active && fe.menu.depth > 0 && menu_top() == screen_pause)
        fe_resume();
}

// With a game running this only asks. Otherwise it loads at once, and a failed slot_load leaves
// the player on the list.
void load_from(int32_t slot)
{
    if (fe.running) {
        ui_confirm_open(CONFIRM_LOAD_SLOT, slot, "Load %s? Unsaved progress will be lost.", slot_name(slot).text);
        return;
    }
    if (!slot_load(slot))
        return;
    // Loading the autosave leaves current_slot alone, so the "*" mark in slot_rows stays on a
    // numbered slot.
    if (slot != 0)
        fe.current_slot = slot;
    fe_resume();
}

void draw_preview(int32_t slot, const menu_row& row)
{
    const slot_info& info = fe.slots[slot];
    const SDL_Rect box = slot_preview_box();
    // The panel: the framed thumbnail and the line below it, which may reach
    // on to the right margin.
    const int32_t y = box.y + box.h + ui_units(20);
    const int32_t left = box.x - ui_units(8), top = box.y - ui_units(8);
    const int32_t reach = std::max(box.w + ui_units(16), fe.output_width - ui_units(40) - left);
    // When the panel is refused, the thumbnail and its line are both left out.
    if (!menu_side_panel(left, top, reach, y + ui_line_height(ui_units(20)) - top))
        return;
    ui_fill_rounded_rect(fe.renderer, box.x - ui_units(8), box.y - ui_units(8), box.w + ui_units(16),
                         box.h + ui_units(16), ui_units(10), 0xFF2E221E);
    if (info.usable && info.thumbnail) {
        ui_draw_fitted_texture(info.thumbnail, box.x, box.y, box.w, box.h);
    } else {
        ui_fill_rect(fe.renderer, box.x, box.y, box.w, box.h, 0xFF120C0A);
        draw(info.exists ? "Unusable" : "Empty", box.x + box.w / 2, box.y + box.h / 2 - ui_units(16), ui_units(28),
             0xFF8C7E78, ui_align_centre);
    }
    // The line below ends at the right margin.
    const int32_t room = fe.output_width - ui_units(40) - box.x;
    char line[SLOT_MESSAGE_CAPACITY + 4];
    if (info.usable) {
        std::snprintf(line, sizeof line, "%s   -   %u frames played", row.value, unsigned(info.frames));
        ui_shorten_end(line, room, ui_units(20));
        draw(line, box.x, y, ui_units(20), 0xFFCEC2BE, ui_align_left);
    } else if (info.exists) {
        std::snprintf(line, sizeof line, "%s", info.message);
        ui_shorten_end(line, room, ui_units(18));
        draw(line, box.x, y, ui_units(18), 0xFF78A0FF, ui_align_left);
    }
}

}  // namespace

// Gives "?" when the seconds do not fit time_t, when localtime_r cannot convert them, or when
// strftime runs out of space, which leaves out without usable text. A time such as "2031-04-09
// 07:05" needs 17 bytes with its terminator.
void slot_time_text(int64_t seconds, char* out, size_t size)
{
    const time_t t = time_t(seconds);
    std::tm local;
    if (int64_t(t) != seconds || !localtime_r(&t, &local) || !std::strftime(out, size, "%Y-%m-%d %H:%M", &local))
        std::snprintf(out, size, "?");
}

// Saving leaves out slot 0, so the first row is slot 1 there but slot 0 when loading. The slot
// number is therefore stored as the row's command, and callers must use that instead of the row
// index.
void slot_rows(int32_t save, menu_rows* rows)
{
    rows->count = 0;
    for (int32_t slot = save ? 1 : 0; slot < SLOT_COUNT; slot++) {
        const slot_info& info = fe.slots[slot];
        char label[32], value[96];
        std::snprintf(label, sizeof label, "%s%s", slot_name(slot).text,
                      slot != 0 && slot == fe.current_slot ? "  *" : "");
        if (!info.exists)
            std::snprintf(value, sizeof value, "Empty");
        else if (!info.usable)
            std::snprintf(value, sizeof value, "Unusable");
        else
            slot_time_text(info.saved_time, value, sizeof value);
        // The last argument is true for every slot when saving, but only for usable ones when
        // loading. An unusable slot brings its own message as the description.
        menu_rows_add(rows, slot, label, value, info.exists && !info.usable ? info.message : nullptr,
                      save || info.usable);
    }
}

// The width is fitted first, then the height if it is too tall. At 1280 by 720 with one pixel per
// unit and a 4:3 aspect, x is 665, w is 555 and h is 416; only 410 are left between the 150 units
// above and the 160 below, so h becomes 410 and w 546.
SDL_Rect slot_preview_box()
{
    const int32_t W = fe.output_width, H = fe.output_height;
    const int32_t x = W * 52 / 100, y = ui_units(150);
    int32_t w = W - x - ui_units(60);
    const double a = preview_aspect();
    int32_t h = int32_t(w / a);
    const int32_t room = H - ui_units(150) - ui_units(160);
    if (room < h) {
        h = room;
        w = int32_t(h * a);
    }
    return SDL_Rect{x, y, w, h};
}

void menu_screen_slots(int32_t save)
{
    // Must come before slot_rows, which reads fe.slots as they stand.
    if (fe.slot_index_stale)
        slot_index_refresh();
    menu_page_header(save ? "Save State" : "Load State", "Thumbnails show the moment each slot was saved");
    const int32_t screen = save ? screen_save_state : screen_load_state;
    menu_rows rows;
    slot_rows(save, &rows);
    const int32_t activated = menu_rows_draw(rows);
    const int32_t cursor = fe.menu.cursor[screen];
    if (activated >= 0) {
        const menu_row& row = rows.row[activated];
        if (save)
            save_into(row.command, row);
        else
            load_from(row.command);
    } else if (cursor >= 0 && cursor < rows.count && menu_top() == screen) {
        const int32_t slot = rows.row[cursor].command;
        // Reached only when no row was activated in this frame, so one frame cannot both load or
        // save and ask to delete. The autosave and empty slots are not offered for deletion.
        if (fe.menu_input.secondary == 2 && fe.slots[slot].exists && slot != 0)
            ui_confirm_open(CONFIRM_DELETE_SLOT, slot, "Delete slot %d?", int(slot));
    }
    if (cursor >= 0 && cursor < rows.count)
        draw_preview(rows.row[cursor].command, rows.row[cursor]);
    menu_footer();
    // save_into may have popped this screen already; the test keeps Back from closing the one
    // below it as well.
    if (fe.menu_input.back && menu_top() == screen)
        menu_pop();
}
