// The message box (screen 15): the box_title and box_text of ui_error_box
// over the screen below, dismissed by accept, back or a click anywhere.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/ui/ui_draw.h"

namespace {

struct box_text_room {
    int32_t x, top, bottom, width;
};

// Lays the text out as the box shows it, drawing it when asked; true when
// all of it stands within the room.
bool lay_out(const char* text, const box_text_room& room, bool draw)
{
    const char* p = text;
    int32_t y = room.top;
    char line[200];
    while (y < room.bottom && *p) {
        if (*p == '\n') {  // a blank line takes half a line
            p++;
            y += ui_units(14);
            continue;
        }
        const int32_t len = ui_wrap_line(p, sizeof line - 1, room.width, ui_units(20), line);
        if (draw)
            ui_draw_text(fe.renderer, line, room.x, y, ui_units(20), 0xFFDED6D2, ui_align_left);
        p += len;
        y += ui_units(28);
        if (*p == '\n' || *p == ' ')
            p++;
    }
    return !*p;
}

}  // namespace

void menu_screen_message_box()
{
    SDL_Renderer* r = fe.renderer;
    const int32_t W = fe.output_width, H = fe.output_height;
    ui_fill_rect(r, 0, 0, W, H, 0xAA000000);
    // Narrower than written only where the window is: its text stays inside.
    const int32_t w = std::min(ui_units(900), W - 2 * ui_units(16)), h = ui_units(380);
    const int32_t x0 = (W - w) / 2, y0 = (H - h) / 2;
    ui_fill_rounded_rect(r, x0, y0, w, h, ui_units(16), 0xFC261B18);
    ui_fill_rect(r, x0, y0, w, ui_units(4), 0xFF5878EC);
    ui_draw_text(r, fe.box_title, x0 + ui_units(36), y0 + ui_units(28), ui_units(30), 0xFFFAF6F4, ui_align_left);

    // A path in the text gives way for the rest of it to stand in the box.
    const box_text_room room{x0 + ui_units(36), y0 + ui_units(84), y0 + h - ui_units(80), w - ui_units(72)};
    char text[sizeof fe.box_text];
    std::snprintf(text, sizeof text, "%s", fe.box_text);
    ui_fit_notice_by(
        text, sizeof text, fe.box_path_at, fe.box_path_length,
        [](const char* t, const void* c) { return lay_out(t, *static_cast<const box_text_room*>(c), false); }, &room);
    lay_out(text, room, true);

    ui_draw_text(r, "Press Enter / A to continue", x0 + w - ui_units(36), y0 + h - ui_units(52), ui_units(18),
                 0xFFA0928C, ui_align_right);
    const menu_input_state& in = fe.menu_input;
    if (in.accept || in.back || in.click)
        menu_pop();
}
