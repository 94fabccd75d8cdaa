// One frame of the window: background, the picture, gadgets or the menu
// screen on top of the stack, the status labels and the toast, then present.
#include "frontend/app/frame_render.h"

#include <SDL.h>

#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/screens/gadgets.h"
#include "frontend/game/game_life.h"
#include "frontend/host/host_seams.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/ui/screen_areas.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/host/video_output.h"
#include "frontend/ui/frame_parts.h"

namespace {

constexpr int GLOW_WIDTH = 24, GLOW_HEIGHT = 18;

// The pause and slot screens and the two dialogs stand over the game.
bool stands_over_game(int32_t id)
{
    return id == screen_pause || id == screen_save_state || id == screen_load_state || id == screen_confirm
           || id == screen_message_box;
}

// The screens an overlay lets show beneath it.
bool drawn_below_overlay(int32_t id)
{
    // clang-format off
    switch (id) {
    case screen_main_menu: case screen_pause: case screen_display: case screen_audio:
    case screen_controls: case screen_hotkeys: case screen_gameplay: case screen_extras:
    case screen_save_state: case screen_load_state: case screen_rom_browser:
    case screen_edition_choice: case screen_rom_config:
        return true;
    default:
        return false;
    }
    // clang-format on
}

void fill_black() { ui_fill_rect(fe.renderer, 0, 0, fe.output_width, fe.output_height, 0xFF000000); }

// A blurred, darkened copy of the picture: drawn down into 24 x 18 texels
// with linear scaling and stretched back over the output.
void draw_glow()
{
    SDL_Renderer* r = fe.renderer;
    if (!fe.glow_texture) {
        fe.glow_texture =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, GLOW_WIDTH, GLOW_HEIGHT);
        if (fe.glow_texture)
            SDL_SetTextureScaleMode(fe.glow_texture, SDL_ScaleModeLinear);
    }
    if (!fe.glow_texture || SDL_SetRenderTarget(r, fe.glow_texture) != 0) {
        fill_black();
        return;
    }
    if (fe.picture_texture) {
        SDL_SetTextureScaleMode(fe.picture_texture, SDL_ScaleModeLinear);
        SDL_RenderCopy(r, fe.picture_texture, nullptr, nullptr);
    }
    // Back on the window, which sends the copy while the picture is still
    // linear: a texture's scaling counts when its draws are sent.
    SDL_SetRenderTarget(r, nullptr);
    video_apply_filter();
    SDL_SetTextureColorMod(fe.glow_texture, 70, 70, 80);
    SDL_RenderCopy(r, fe.glow_texture, nullptr, nullptr);
}

void draw_background()
{
    const int32_t W = fe.output_width, H = fe.output_height;
    switch (fe.settings.border) {
    case 1:
        ui_fill_gradient(fe.renderer, 0, 0, W, H, 0xFF1E1512, 0xFF0B0706);
        for (int k = 1; k <= 6; k++)
            ui_fill_rect(fe.renderer, 0, k * H / 7, W, 1, ui_with_alpha(ui_accent_colour(), 10));
        break;
    case 2: draw_glow(); break;
    default: fill_black(); break;
    }
}

void dispatch(int32_t id);

// Screens 14 to 16 stand over the screen below, which draws as if on top
// but, without input, changes nothing.
void draw_overlay(void (*overlay)())
{
    const menu_input_state saved = fe.menu_input;
    menu_input_state& in = fe.menu_input;
    in.up = in.down = in.left = in.right = in.accept = in.back = in.page_up = in.page_down = 0;
    in.pointer_moved = in.secondary = in.click = in.wheel = 0;
    in.pointer_x = -1;
    fe.menu.depth--;
    if (fe.menu.depth >= 1 && drawn_below_overlay(menu_top()))
        dispatch(menu_top());
    fe.menu.depth++;
    fe.menu_input = saved;
    overlay();
}

void dispatch(int32_t id)
{
    switch (id) {
    case screen_main_menu: menu_screen_main(); break;
    case screen_pause: menu_screen_pause(); break;
    case screen_display: menu_screen_display(); break;
    case screen_audio: menu_screen_audio(); break;
    case screen_controls: menu_screen_controls(); break;
    case screen_player_controllers: menu_screen_player_controllers(); break;
    case screen_hotkeys: menu_screen_hotkeys(); break;
    case screen_gameplay: menu_screen_gameplay(); break;
    case screen_gadgets: menu_screen_gadgets(); break;
    case screen_extras: menu_screen_extras(); break;
    case screen_about: menu_screen_about(); break;
    case screen_save_state: menu_screen_slots(1); break;
    case screen_load_state: menu_screen_slots(0); break;
    case screen_rom_browser: menu_screen_rom_browser(); break;
    case screen_confirm: draw_overlay(menu_screen_confirm); break;
    case screen_message_box: draw_overlay(menu_screen_message_box); break;
    case screen_capture: draw_overlay(menu_screen_capture); break;
    case screen_gadget_editor: menu_screen_gadget_editor(); break;
    case screen_edition_choice: menu_screen_select_version(); break;
    case screen_rom_config: menu_screen_rom_config(); break;
    default: break;
    }
}

void draw_menu()
{
    if (fe.menu.depth == 0)
        menu_screen_main();
    else
        dispatch(menu_top());
    if (fe.menu.depth > 0)
        return;
    if (fe.running) {
        fe_resume();
    } else {
        fe.menu.depth = 1;
        fe.menu.ids[0] = screen_main_menu;
        fe.menu.highlight_y = -1.0f;
        fe.menu.opened_at = fe_seams.counter();
    }
}

// A label moved past the gadgets and the footer (and the labels before it),
// its top edge at y or as near as that allows; it takes its own area, which
// the toast keeps clear of.
void label(const char* text, int32_t x, int32_t y, int32_t size, uint32_t colour, int32_t align, bool upward)
{
    const int32_t w = ui_text_width(text, size), h = ui_line_height(size);
    const int32_t left = align == ui_align_centre ? x - w / 2 : align == ui_align_right ? x - w : x;
    const int32_t top = screen_area_clear_y(left, y, w, h, upward, ui_units(GADGET_GAP_UNITS));
    ui_draw_text(fe.renderer, text, x, top, size, colour, align);
    screen_area_take(left, top, w, h);
}

void draw_labels()
{
    const int32_t W = fe.output_width, H = fe.output_height;
    if (fe.paused && !fe.menu_active)
        label("PAUSED", W / 2, ui_units(30), ui_units(40), 0xE6FFFFFF, ui_align_centre, false);
    if (fe.rewinding == 1)
        label("<< REWIND", ui_units(30), ui_units(30), ui_units(30), ui_accent_colour(), ui_align_left, false);
    if (fe.movie_label[0] && !fe.menu_active)
        label(fe.movie_label, W - ui_units(24), H - ui_units(40), ui_units(18), 0xDC5A5AFF, ui_align_right, true);
}

// The toast above the footer and the gadgets, a text too wide for the window
// shortened in its middle, in the path it names first (the log has it whole).
void draw_toast()
{
    ui_toast_advance();
    ui_tell_settings_write();
    if (!fe.toast_text[0] || fe_seams.counter() > fe.toast_until)
        return;
    const int32_t ts = ui_units(22);
    const int32_t W = fe.output_width, H = fe.output_height;
    char text[sizeof fe.toast_text + 3];
    std::snprintf(text, sizeof text, "%s", fe.toast_text);
    ui_fit_notice(text, sizeof text, fe.toast_path_at, fe.toast_path_length, W - 2 * ui_units(16) - ui_units(40), ts);
    const SDL_Point box = ui_notice_size(text, ts);
    ui_draw_notice(
        text, ts,
        screen_area_clear_y((W - box.x) / 2, H - box.y - ui_units(40), box.x, box.y, true, ui_units(GADGET_GAP_UNITS)));
}

}  // namespace

void fe_render()
{
    SDL_Renderer* r = fe.renderer;
    ui_begin_frame();
    screen_areas_clear();
    const int32_t w = fe.output_width, h = fe.output_height;

    if (fe.running && (!fe.menu_active || (fe.menu.depth >= 1 && stands_over_game(menu_top())))) {
        draw_background();
        video_place_picture(w, h, fe.menu_active != 0);
        if (!fe.menu_active) {
            gadgets_draw();
        } else {
            ui_fill_gradient(r, 0, 0, w * 55 / 100, h, 0xEB100A08, 0xC8100A08);
            draw_menu();
        }
    } else if (fe.menu_active) {
        ui_draw_menu_background();
        draw_menu();
    }
    draw_labels();
    draw_toast();
    SDL_RenderPresent(r);
    fe.fps_presents++;
}
