// Screen items as rows: built from the state, then laid out as list items.
#include <cstdio>

#include "frontend/screens/game_screens.h"
#include "frontend/ui/menu_system.h"

menu_row& menu_rows_add(menu_rows* rows, int32_t command, const char* label, const char* value, const char* description,
                        int32_t enabled)
{
    static menu_row overflow;
    // A row too many is dropped, yet the caller still gets a row it can write to. That spare row
    // is shared and cleared on each such call.
    if (rows->count >= MENU_ROWS_MAX)
        return overflow = {};
    menu_row& r = rows->row[rows->count++];
    r.command = command;
    r.enabled = enabled;
    // Kept apart from the text because an empty value is still a value, while null means none.
    r.has_value = value ? 1 : 0;
    std::snprintf(r.label, sizeof r.label, "%s", label ? label : "");
    std::snprintf(r.value, sizeof r.value, "%s", value ? value : "");
    std::snprintf(r.description, sizeof r.description, "%s", description ? description : "");
    return r;
}

int32_t menu_rows_draw(const menu_rows& rows)
{
    int32_t activated = -1;
    for (int32_t i = 0; i < rows.count; i++) {
        const menu_row& r = rows.row[i];
        // The item call comes before the test of activated, so rows after the activated one are
        // still laid out; the first activation wins.
        if (menu_item_enabled(r.label, r.has_value ? r.value : nullptr, r.enabled, nullptr,
                              r.description[0] ? r.description : nullptr)
            && activated < 0)
            activated = i;
    }
    return activated;
}
