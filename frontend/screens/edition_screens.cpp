// Select Version (screen 18), with the detail panel of the edition under
// the cursor, and ROM Configuration (screen 19). Both show the statuses of
// the last rom_status_update and read the set's own descriptors, not the
// working copy a profile may have changed.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "frontend/screens/edition_screens.h"
#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/game/game_profile.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/game/rom_status.h"
#include "frontend/ui/ui_draw.h"
#include "platform/paths.h"

namespace {

// Lists a set's editions on two pages, one to choose which edition to play and one to choose its
// files. Row texts and the detail panel come from the fe.edition_ arrays, which share the edition
// index with the set's adapters, so loops stop at ADAPTER_SET_MAX, and at zero without a set. On
// the first page activate_edition decides between switching, asking, closing the page and opening
// the ROM browser; the second leads to the browser for a playable edition. The browser learns its
// edition from fe.rom_target_edition, set before it is pushed.
int32_t edition_count()
{
    if (!fe.set)
        return 0;
    return fe.set->count < ADAPTER_SET_MAX ? fe.set->count : ADAPTER_SET_MAX;
}

// Stands in for missing adapter texts, since a null pointer must not reach %s or strstr.
const char* text_or_empty(const char* text) { return text ? text : ""; }

// The order of the tests matters. An unplayable edition is refused even if it is the current one,
// and the current one just closes the page even if its files are missing. Readiness decides for
// the rest: ask if a game is running, switch at once if not, otherwise go and find files.
void activate_edition(int32_t e)
{
    const game_adapter& a = fe.set->adapters[e];
    const int32_t status = fe.edition_status[e];
    if (status == rom_status_not_playable) {
        ui_toast("%s is not playable yet", text_or_empty(a.name));
    } else if (e == fe.edition) {
        menu_pop();
    } else if (status == rom_status_ready && fe.running) {
        // Nothing is switched here: the question carries the action and e, and its wording follows
        // the autosave setting because that decides what becomes of the progress.
        if (fe.settings.autosave_menu)
            ui_confirm_open(CONFIRM_SWITCH_EDITION, e, "Switch to %s? This game ends and is autosaved first.",
                            text_or_empty(a.name));
        else
            ui_confirm_open(CONFIRM_SWITCH_EDITION, e, "Switch to %s? Unsaved progress in this game will be lost.",
                            text_or_empty(a.name));
    } else if (status == rom_status_ready) {
        if (e < fe.set->count)
            fe_switch_edition(e);
        // Emptying the stack before the push leaves the main menu alone on it, so backing out
        // cannot lead to pages opened under the former edition. Cursor and scroll then start at
        // the top.
        fe.menu.depth = 0;
        menu_push(screen_main_menu);
        fe.menu.cursor[screen_main_menu] = 0;
        fe.menu.scroll[screen_main_menu] = 0;
    } else {
        fe.rom_target_edition = e;
        menu_push(screen_rom_browser);
        ui_toast("Pick the ROM set for %s", text_or_empty(a.name));
    }
}

// Each edition's own profile, found and loaded once a run; one that cannot
// be loaded or names another game is left cleared.
void load_edition_profiles()
{
    // Set before the work and kept after a failure, so missing profiles are not looked for again
    // with each panel drawn.
    fe.edition_profiles_loaded = 1;
    for (int32_t k = 0; k < edition_count(); k++) {
        const game_adapter& a = fe.set->adapters[k];
        game_profile& p = fe.edition_profiles[k];
        // A zeroed profile has loaded at 0, which the panel takes as no profile: default accent,
        // no maker line.
        std::memset(&p, 0, sizeof p);
        char path[PATH_CAPACITY];
        if (!a.id || !profile_find(a.id, a.profile_id, nullptr, path))
            continue;
        // A profile without an id is accepted; a different id is not. The second clearing removes
        // what a rejected load has already filled in.
        if (!load_profile(&p, path) || (p.id[0] && std::strcmp(p.id, a.id) != 0))
            std::memset(&p, 0, sizeof p);
    }
}

// Colours are alpha, blue, green, red from the top byte down, as darkened takes them apart.
constexpr uint32_t PANEL_COLOUR = 0xFF241916;

// The panel's accent: the profile's accent name when it is exactly one of
// the named accents, else Azure; the accent setting plays no part.
uint32_t panel_accent(const game_profile& p) { return ui_accent_row(p.loaded ? ui_accent_named(p.accent) : 0); }

// Multiplying by 171 / 512 leaves about a third of each channel: 255 becomes 85. The alpha passed
// in is dropped and the result is opaque.
uint32_t darkened(uint32_t colour)
{
    const uint32_t r = (colour & 0xFF) * 171 / 512, g = (colour >> 8 & 0xFF) * 171 / 512,
                   b = (colour >> 16 & 0xFF) * 171 / 512;
    return 0xFF000000u | b << 16 | g << 8 | r;
}

// The colour comes without alpha because it is used twice, faint with 0x28 behind the text and
// opaque with 0xFF for the text itself.
struct status_pill {
    const char* text;
    uint32_t colour;  // without alpha
};

// The default takes in the unplayable status and values not named here.
status_pill pill_for(int32_t status)
{
    switch (status) {
    case rom_status_ready: return {"Game files ready", 0x96D66E};
    case rom_status_not_set: return {"Game files not set", 0x78A0FF};
    case rom_status_not_usable: return {"Game files not usable", 0x78A0FF};
    default: return {"Not playable yet", 0xBEB0AA};
    }
}

void draw_text(const char* text, int32_t x, int32_t y, int32_t size, uint32_t colour)
{
    ui_draw_text(fe.renderer, text, x, y, size, colour, ui_align_left);
}

// Lays the panel out from the top down, with Y as the lower edge of what has been written so far,
// so optional parts take no room when they are left out. fe.set must be present and e within the
// count.
void draw_detail_panel(int32_t e)
{
    // Loading waits until a panel is first wanted, and must precede the reading of p below.
    if (!fe.edition_profiles_loaded)
        load_edition_profiles();
    const game_adapter& a = fe.set->adapters[e];
    const game_profile& p = fe.edition_profiles[e];
    const int32_t status = fe.edition_status[e];
    const int32_t W = fe.output_width, H = fe.output_height;
    const int32_t x = W / 2, y = ui_units(150);
    const int32_t w = W - W / 2 - ui_units(48), h = H - ui_units(150) - ui_units(110);
    const int32_t text_x = x + ui_units(32), text_w = w - ui_units(64);
    const uint32_t accent = panel_accent(p);
    if (!menu_side_panel(x, y, w, h))
        return;

    ui_fill_rounded_rect(fe.renderer, x, y, w, h, ui_units(14), PANEL_COLOUR);
    // Fades from the dark accent into the panel's own colour, so no edge shows where the gradient
    // ends halfway down. The base has to be there first, and the accent bar goes on last.
    ui_fill_gradient(fe.renderer, x, y + ui_units(14), w, h / 2, darkened(accent), PANEL_COLOUR);
    ui_fill_rect(fe.renderer, x, y, w, ui_units(6), accent);

    // "Family - detail": the family in capitals as a kicker, the detail below.
    const char* subtitle = text_or_empty(a.subtitle);
    // The first " - " divides: "Arcade - Rev B" gives the kicker "ARCADE" and the detail "Rev B",
    // with dash + 3 skipping the separator. Without one the whole subtitle is the kicker and the
    // detail is empty.
    const char* dash = std::strstr(subtitle, " - ");
    char kicker[96], detail[128];
    const int kicker_length = dash ? int(dash - subtitle) : int(std::strlen(subtitle));
    std::snprintf(kicker, sizeof kicker, "%.*s", kicker_length, subtitle);
    std::snprintf(detail, sizeof detail, "%s", dash ? dash + 3 : "");
    // Changes the letters a to z and leaves other bytes alone, so multi-byte characters stay
    // whole.
    for (char* c = kicker; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    draw_text(kicker, text_x, y + ui_units(34), ui_units(18), accent);

    // The wrap's result is taken as the y below the last line, so a long name pushes the rest
    // down.
    int32_t Y = ui_word_wrap(text_or_empty(a.name), text_x, y + ui_units(68), text_w, ui_units(36), ui_units(44),
                             0xFFFAF7F6, ui_align_left);
    if (p.loaded && (p.manufacturer[0] || p.year[0])) {
        char line[128];
        std::snprintf(line, sizeof line, "%s%s%s", p.manufacturer, p.manufacturer[0] && p.year[0] ? "  -  " : "",
                      p.year);
        draw_text(line, text_x, Y + ui_units(4), ui_units(20), 0xFFBEB0AA);
        // draw_text returns no position, so the line's height is added by hand.
        Y += ui_units(34);
    }
    if (detail[0] && status != rom_status_not_playable)
        Y = ui_word_wrap(detail, text_x, Y + ui_units(14), text_w, ui_units(20), ui_units(28), 0xFFD6CCC8,
                         ui_align_left);

    const status_pill pill = pill_for(status);
    const int32_t pill_y = Y + ui_units(22), pill_h = ui_units(36);
    // The radius of 18 is half the height of 36, which makes the ends round. The extra width of 28
    // units puts 14 on either side of the text, which is why it starts at x + 46, 14 past text_x.
    ui_fill_rounded_rect(fe.renderer, text_x, pill_y, ui_text_width(pill.text, ui_units(18)) + ui_units(28), pill_h,
                         ui_units(18), 0x28000000u | pill.colour);
    draw_text(pill.text, x + ui_units(46), pill_y + (pill_h - ui_line_height(ui_units(18))) / 2, ui_units(18),
              0xFF000000u | pill.colour);

    // The pill ends at Y + 58, that is 22 + 36, so this line stands 22 units below it.
    const int32_t line_y = Y + ui_units(80);
    // The reason takes the place of the last-played line. An unplayable edition without one goes
    // on to that line.
    if (status == rom_status_not_playable && adapter_text_given(a.not_playable)) {
        ui_word_wrap(a.not_playable, text_x, line_y, text_w, ui_units(18), ui_units(26), 0xFFBEB0AA, ui_align_left);
        return;
    }
    char line[80];
    const time_t when = time_t(fe.edition_last_played[e]);
    struct tm local;
    // Zero means no play on record; it is tested first because it would otherwise print as a date
    // in 1970 or thereabouts.
    if (fe.edition_last_played[e] == 0)
        std::snprintf(line, sizeof line, "Never played");
    else if (!localtime_r(&when, &local))
        std::snprintf(line, sizeof line, "Last played: unknown");
    else {
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
        std::snprintf(line, sizeof line, "Last played %s", stamp);
    }
    draw_text(line, text_x, line_y, ui_units(18), 0xFFBEB0AA);
}

}  // namespace

// The current edition is judged by whether a ROM is loaded, not by its status, so it can read
// "selected - no ROM" where another would read "ROM not set". The results are literals and need no
// freeing.
const char* select_version_value(int32_t e)
{
    const int32_t status = fe.edition_status[e];
    if (status == rom_status_not_playable)
        return "not playable";
    if (e == fe.edition)
        return fe.rom_loaded ? "selected" : "selected - no ROM";
    if (status == rom_status_ready)
        return "ready";
    if (status == rom_status_not_set)
        return "ROM not set";
    return "ROM not usable";
}

// out must have room for SELECT_VERSION_DESCRIPTION_SIZE bytes; longer text is cut. An empty
// subtitle takes its separator with it.
void select_version_description(int32_t e, char* out)
{
    const char* sub = text_or_empty(fe.set->adapters[e].subtitle);
    if (fe.edition_status[e] == rom_status_not_playable)
        std::snprintf(out, SELECT_VERSION_DESCRIPTION_SIZE, "%s", sub);
    else
        std::snprintf(out, SELECT_VERSION_DESCRIPTION_SIZE, "%s%s%s", sub, sub[0] ? ":  " : "",
                      fe.edition_status[e] == rom_status_ready ? fe.edition_rom_path[e] : fe.edition_status_text[e]);
}

// out must hold ROM_CONFIG_VALUE_SIZE bytes. The path's emptiness and the status are looked at
// separately, so the suffix can follow either text.
void rom_config_value(int32_t e, char* out)
{
    const char* path = fe.edition_rom_path[e];
    if (fe.edition_status[e] == rom_status_not_playable)
        std::snprintf(out, ROM_CONFIG_VALUE_SIZE, "not playable");
    else
        std::snprintf(out, ROM_CONFIG_VALUE_SIZE, "%s%s", path[0] ? path_basename(path) : "not set",
                      fe.edition_status[e] == rom_status_not_usable ? "  (not usable)" : "");
}

void menu_screen_select_version()
{
    if (!fe.set) {
        menu_pop();
        return;
    }
    const bool titled = adapter_text_given(fe.set->select_title);
    const char* title = titled ? fe.set->select_title : "Select Version";
    const char* subtitle = fe.running ? "Switching ends the game in progress"
                           : titled   ? "Start Game and Continue use the selected game"
                                      : "Start Game and Continue use the selected version";
    menu_page_header(title, subtitle);

    const int32_t count = edition_count();
    bool acted = false;
    // The loop ends with an activation, because that may have changed the edition or the menu
    // stack the remaining rows would be drawn from.
    for (int32_t e = 0; e < count && !acted; e++) {
        char description[SELECT_VERSION_DESCRIPTION_SIZE];
        select_version_description(e, description);
        if (menu_item_value(text_or_empty(fe.set->adapters[e].name), select_version_value(e), nullptr, description)) {
            activate_edition(e);
            acted = true;
        }
    }
    // Testing acted first keeps this row from being drawn, and from taking the same press, after
    // an edition was activated.
    if (!acted && fe.running && fe.feature_enabled[feature_save_states]
        && menu_item_value("Save State First", nullptr, nullptr, "Save this game to a slot before switching.")) {
        menu_push(screen_save_state);
        fe.slot_index_stale = 1;
        acted = true;
    }
    menu_footer();
    // An activation may have pushed or popped a page; the panel and the back key belong to this
    // one alone.
    if (menu_top() != screen_edition_choice)
        return;
    const int32_t cursor = fe.menu.cursor[screen_edition_choice];
    // With the cursor on the save row it equals count, which is no edition, so no panel is drawn.
    if (cursor >= 0 && cursor < count)
        draw_detail_panel(cursor);
    if (!acted && fe.menu_input.back)
        menu_pop();
}

void menu_screen_rom_config()
{
    if (!fe.set) {
        menu_pop();
        return;
    }
    menu_page_header("ROM Configuration",
                     adapter_text_given(fe.set->edition_noun)
                         ? "Each game needs its own game files; any configured game runs on its own"
                         : "Each version needs its own Tavu ROM set; any configured version runs on its own");
    menu_list_alone();
    const int32_t count = edition_count();
    bool acted = false;
    for (int32_t e = 0; e < count && !acted; e++) {
        const game_adapter& a = fe.set->adapters[e];
        const int32_t status = fe.edition_status[e];
        char value[ROM_CONFIG_VALUE_SIZE];
        rom_config_value(e, value);
        char description[400];
        std::snprintf(description, sizeof description, "%s",
                      status == rom_status_ready ? fe.edition_rom_path[e] : fe.edition_status_text[e]);
        if (!menu_item_value(text_or_empty(a.name), value, nullptr, description))
            continue;
        acted = true;
        // Unlike Select Version, this page opens the browser for a ready edition too, so that its
        // files can be chosen again.
        if (status == rom_status_not_playable) {
            ui_toast("%s is not playable yet", text_or_empty(a.name));
        } else {
            fe.rom_target_edition = e;
            menu_push(screen_rom_browser);
        }
    }
    menu_footer();
    // A press that has just opened the browser must not also close a page, hence both tests.
    if (!acted && fe.menu_input.back && menu_top() == screen_rom_config)
        menu_pop();
}
