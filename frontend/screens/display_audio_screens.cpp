// Screens 2 and 3: the display and audio settings, each change taking effect
// at once on the window, renderer, texture or audio device it concerns.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "frontend/audio/audio_output.h"
#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"
#include "frontend/host/window_mode.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/screens/settings_screens.h"
#include "frontend/host/video_output.h"
#include "frontend/host/window_size.h"
#include "frontend/settings/settings_model.h"

namespace {

// Builds two settings pages afresh on each call: a row call draws its row and reports an
// activation in its result and a sideways step in d. The row's text is made before the answer
// changes fe.settings, so a new value shows from the next call on. Some settings are just stored;
// others need a follow-up call or flag to reach the window, renderer, filter, gamma table or audio
// device. Device and latency changes are stored first and then go through reopen_audio, which
// opens the output from the stored settings.
constexpr const char* rotation_names[4] = {"0", "90", "180", "270"};
constexpr const char* mask_names[4] = {"Off", "Aperture grille", "Shadow mask", "Slot mask"};
// The table sizes match the counts given to settings_wrapped below, so a name added here needs its
// count raised there too.
constexpr const char* border_names[3] = {"Black", "Gradient wallpaper", "Ambient glow"};

// A two-choice field held to one bit: either step flips it.
int32_t flipped_bit(int32_t value) { return (value ^ 1) & 1; }

// 4:3 is 1.333..., which a floating-point ratio seldom equals exactly, hence the narrow range. It
// picks wording here, not the picture's shape.
bool aspect_is_4_3() { return fe.adapter->aspect > 1.32 && fe.adapter->aspect < 1.34; }

void apply_vsync() { SDL_RenderSetVSync(fe.renderer, fe.settings.vsync ? 1 : 0); }

// The reset comes first because the calls after it carry the new values onwards; apply_vsync, for
// one, reads fe.settings.vsync.
void restore_display_defaults()
{
    settings_reset_display();
    fe_fit_window_scale();
    fe.gamma_lut_dirty = 1;
    video_apply_filter();
    apply_vsync();
    fe_apply_window_mode();
    ui_toast("Display settings restored");
}

// The running game's picture, with its overlays, beside the list.
void draw_preview()
{
    const int32_t W = fe.output_width, H = fe.output_height;
    // The list keeps the left 52%. At an output width of 1920, x is 998 and 922 pixels remain,
    // from which w gives up a 48-unit margin.
    const int32_t x = W * 52 / 100, y = ui_units(150);
    const int32_t w = W - W * 52 / 100 - ui_units(48);
    const int32_t h = H - ui_units(150) - ui_units(120);
    // Too narrow or too flat an area is turned down before the panel is asked for, so
    // menu_side_panel gets no such size.
    if (w <= ui_units(200) || h <= 0 || !menu_side_panel(x, y, w, h))
        return;
    const SDL_Rect area{x, y, w, h};
    // Under a viewport SDL counts coordinates from the area's corner, so the picture is placed by
    // size alone, without x and y.
    SDL_RenderSetViewport(fe.renderer, &area);
    video_place_picture(w, h, false);
    // Null gives the whole output back; otherwise later drawing would be shifted into the preview
    // area and clipped to it.
    SDL_RenderSetViewport(fe.renderer, nullptr);
}

}  // namespace

void menu_screen_display()
{
    fe_settings& s = fe.settings;
    menu_page_header("Display", nullptr);
    char text[64];
    // One d serves the rows in turn and is not cleared between them, so a row must leave its own
    // step there, zero for none; a leftover would move the rows below as well.
    int32_t d = 0;

    if (menu_item_value("Mode", s.fullscreen ? "Fullscreen" : "Windowed", &d, "Borderless fullscreen or a window.")
        || d) {
        s.fullscreen = settings_toggled(s.fullscreen);
        fe_apply_window_mode();
    }
    std::snprintf(text, sizeof text, "%dx", int(s.window_scale));
    // The multiple concerns a window, so the row is enabled just while fullscreen is off.
    int32_t a = menu_item_enabled("Window Size", text, !s.fullscreen, &d,
                                  "Initial window size as a multiple of the native height.");
    if (a || d) {
        s.window_scale = settings_clamped(s.window_scale, settings_step(a, d), 1, fe_window_scale_limit());
        fe_apply_window_mode();
    }
    // Only the lowest bit counts, for the label as for the flip: a stored 3 reads as Integer and
    // becomes (3 ^ 1) & 1 = 0.
    if (menu_item_value("Scaling", s.scale_mode & 1 ? "Integer" : "Fit to screen", &d,
                        "Integer keeps every source line the same height (pixel-perfect).")
        || d)
        s.scale_mode = flipped_bit(s.scale_mode);
    const char* aspect = s.aspect_mode & 1 ? "Square pixels" : aspect_is_4_3() ? "Original 4:3" : "Original";
    if (menu_item_value("Aspect Ratio", aspect, &d,
                        aspect_is_4_3() ? "4:3 matches the original arcade monitor."
                                        : "Original shows the handheld screen's own shape (square pixels).")
        || d)
        s.aspect_mode = flipped_bit(s.aspect_mode);
    if (menu_item_value("Filtering", s.filter & 1 ? "Bilinear (smooth)" : "Nearest (sharp)", &d, nullptr) || d) {
        // Unlike scaling and aspect, which are merely stored, the filter has to be applied by a
        // call after the change.
        s.filter = flipped_bit(s.filter);
        video_apply_filter();
    }
    if (menu_item_value("VSync", settings_on_off(s.vsync), &d, "Synchronise presentation with the display refresh.")
        || d) {
        s.vsync = settings_toggled(s.vsync);
        apply_vsync();
    }
    // Any stored value other than 1 is the exact rate, and the toggle goes
    // between the two.
    if (menu_item_value("Frame Pacing", s.pacing == 1 ? "Display sync" : "Exact game rate", &d,
                        "Exact keeps the game's own frame rate; Display sync locks one game frame "
                        "per refresh when the display is 59-61 Hz.")
        || d)
        s.pacing = s.pacing == 1 ? 0 : 1;
    // A step of 0 just brings a stored value into 0 to 3 so that it can index the names; the
    // setting itself stays as it is until the row is stepped.
    const int32_t rotation = settings_wrapped(s.rotation, 0, 4);
    if (rotation == int32_t(fe.adapter->rotation % 4))
        std::snprintf(text, sizeof text, "%s (original)", rotation_names[rotation]);
    else
        std::snprintf(text, sizeof text, "%s", rotation_names[rotation]);
    a = menu_item_value("Rotation", text, &d, "Rotate the picture for rotated or vertical monitors.");
    if (a || d)
        s.rotation = settings_wrapped(s.rotation, settings_step(a, d), 4);
    std::snprintf(text, sizeof text, "%d%%", int(s.scanlines));
    a = menu_item_value("Scanlines", text, &d, "Darkens every other line of the scaled picture.");
    if (a || d)
        s.scanlines = settings_clamped(s.scanlines, 10 * settings_step(a, d), 0, 100);
    a = menu_item_value("Phosphor Mask", mask_names[settings_wrapped(s.mask, 0, 4)], &d,
                        "Simulated CRT phosphor pattern.");
    if (a || d)
        s.mask = settings_wrapped(s.mask, settings_step(a, d), 4);
    std::snprintf(text, sizeof text, "%d%%", int(s.mask_strength));
    // Strength means nothing with mask 0, "Off", so the row is disabled then.
    a = menu_item_enabled("Mask Strength", text, s.mask != 0, &d, nullptr);
    if (a || d)
        s.mask_strength = settings_clamped(s.mask_strength, 10 * settings_step(a, d), 0, 100);
    std::snprintf(text, sizeof text, "%d%%", int(s.brightness));
    a = menu_item_value("Brightness", text, &d, nullptr);
    if (a || d) {
        s.brightness = settings_clamped(s.brightness, 5 * settings_step(a, d), 50, 150);
        // Brightness raises the same flag as gamma: the table must be made again for either change
        // to show.
        fe.gamma_lut_dirty = 1;
    }
    // Gamma is held in hundredths: 100 reads as 1.00, a step of 5 is 0.05, and the range 50 to 200
    // is 0.50 to 2.00.
    std::snprintf(text, sizeof text, "%.2f", s.gamma / 100.0);
    a = menu_item_value("Gamma", text, &d, nullptr);
    if (a || d) {
        s.gamma = settings_clamped(s.gamma, 5 * settings_step(a, d), 50, 200);
        fe.gamma_lut_dirty = 1;
    }
    a = menu_item_value("Background", border_names[settings_wrapped(s.border, 0, 3)], &d,
                        "What fills the space around the picture.");
    if (a || d)
        s.border = settings_wrapped(s.border, settings_step(a, d), 3);
    a = menu_item_value("Menu Accent", accent_names[settings_wrapped(s.accent, 0, ACCENT_CHOICE_COUNT)], &d, nullptr);
    if (a || d)
        s.accent = settings_wrapped(s.accent, settings_step(a, d), ACCENT_CHOICE_COUNT);
    // With no step pointer the row answers to activation alone, so a sideways press cannot reset
    // the settings.
    if (menu_item_value("Restore Defaults", nullptr, nullptr, "Reset display settings only."))
        restore_display_defaults();

    menu_footer();
    if (fe.running)
        draw_preview();
    settings_screen_back(screen_display);
}

namespace {

// The listed playback device's name; "" when the platform gives none.
const char* device_name(int32_t index)
{
    const char* name = fe_seams.audio_device_name(index);
    return name ? name : "";
}

// The index of the last listed device named as the device setting, -1 (the
// system default) when none is or the setting is empty.
int32_t device_index(int32_t count)
{
    int32_t found = -1;
    if (!fe.settings.device[0])
        return found;
    // The search runs on past a match. With devices 0 and 1 of the same name the result is 1, so a
    // step right leads on to 2 instead of back to 1.
    for (int32_t i = 0; i < count; i++) {
        const char* name = fe_seams.audio_device_name(i);
        // The null test has to come first, since strcmp needs two real strings.
        if (name && std::strcmp(name, fe.settings.device) == 0)
            found = i;
    }
    return found;
}

// The audio opened again with the current settings, and kept paused while
// the menu stands over the game.
void reopen_audio()
{
    audio_open();
    if (fe.menu_active)
        audio_pause(true);
}

// Steps around a ring of the system default at -1 and the devices 0 to count - 1. With three
// devices, a step left from -1 gives -2 and picks device 2, and a step right from 2 gives 3 and
// picks the default. The count must be above zero, or a step left from the default would ask for
// index -1.
void choose_device(int32_t count, int32_t step)
{
    const int64_t next = int64_t(device_index(count)) + step;
    const char* name = next < -1                     ? device_name(count - 1)
                       : next == -1 || next >= count ? ""
                                                     : device_name(int32_t(next));
    // The name is stored, not the index, so the choice still finds its device after the list
    // changes order. An empty name stands for the default.
    std::snprintf(fe.settings.device, sizeof fe.settings.device, "%s", name);
    reopen_audio();
}

}  // namespace

void menu_screen_audio()
{
    fe_settings& s = fe.settings;
    menu_page_header("Audio", nullptr);
    menu_list_alone();
    char text[96];
    int32_t d = 0;

    std::snprintf(text, sizeof text, "%d%%", int(s.volume));
    int32_t a = menu_item_value("Master Volume", text, &d, nullptr);
    if (a || d)
        s.volume = settings_clamped(s.volume, 5 * settings_step(a, d), 0, 100);
    if (menu_item_value("Mute", settings_on_off(s.mute), &d, nullptr) || d)
        s.mute = settings_toggled(s.mute);

    const int32_t devices = fe_seams.audio_device_count();
    // Label and choice work from the same count. A stored name that is no longer listed gives -1
    // and reads as the system default, but stays in the settings until the row is used.
    const int32_t current = device_index(devices);
    a = menu_item_enabled("Output Device", current >= 0 ? device_name(current) : "System default", devices > 0, &d,
                          "Changes take effect immediately.");
    if (a || d)
        choose_device(devices, settings_step(a, d));

    std::snprintf(text, sizeof text, "%d ms", int(s.latency_ms));
    a = menu_item_value("Latency Target", text, &d, "Lower is more responsive; raise it only if you hear crackling.");
    if (a || d) {
        const int32_t latency = settings_clamped(s.latency_ms, 8 * settings_step(a, d), 16, 250);
        // At the end of the range the clamp gives the old value back, 16 - 8 becoming 16 again,
        // and the device is not reopened for nothing.
        if (latency != s.latency_ms) {
            s.latency_ms = latency;
            reopen_audio();
        }
    }
    // Without an open device there is no output rate to tell.
    if (fe.audio_device && fe.audio_spec.freq > 0)
        std::snprintf(text, sizeof text, "%d Hz -> %d Hz", int(fe.adapter->sample_rate + 0.5), int(fe.audio_spec.freq));
    else
        std::snprintf(text, sizeof text, "no audio device");
    // Enabled 0 and no step pointer make this a row for reading. Adding 0.5 before the cast
    // rounded the game's rate: 44099.6 shows as 44100.
    menu_item_enabled("Output Format", text, 0, nullptr,
                      "The game's sound chip runs at its native rate and is resampled to the device.");
    std::snprintf(text, sizeof text, "%d underruns, %d drops", int(fe.audio_underruns), int(fe.audio_drops));
    menu_item_enabled("Diagnostics", text, 0, nullptr,
                      "Counts since start. Non-zero values point to a timing problem; see the log.");
    menu_item_enabled("Music / Effects Volume", "Not exposed", 0, nullptr,
                      "The original hardware mixes music and effects on the same sound chips, so separate "
                      "levels are not available.");

    menu_footer();
    settings_screen_back(screen_audio);
}
