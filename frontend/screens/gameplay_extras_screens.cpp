// Screens 7 and 9: the cabinet DIP switches of the current edition, and the
// extras (rewind, autosaves, input movies, a screenshot, the data folder,
// resetting every setting).
#include <cstdio>

#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/files/input_movie.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/ui/menu_system.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/files/screenshot.h"
#include "frontend/screens/settings_screens.h"
#include "frontend/files/movie_play.h"
#include "frontend/settings/settings_model.h"

namespace {

// The last choice whose value equals the word's bits under the mask; the
// first when none does.
int32_t dip_choice_index(const dip_switch_def& def, uint16_t word)
{
    // Values are compared in place, without shifting: under a mask of 0x0C, a word of 0x2D gives
    // 0x0C, which matches the choice whose value is 0x0C and not one numbered 3.
    int32_t found = 0;
    for (int32_t i = 0; i < def.choice_count; i++)
        if ((word & def.mask) == def.choices[i].value)
            found = i;
    return found;
}

// An adapter with a null table counts as having no switches, whatever its count says, so the loops
// below may index the table without a check of their own.
int32_t dip_switch_count() { return fe.adapter->dip_switches ? fe.adapter->dip_switch_count : 0; }

// Touches the same switches the page lists, since both skip those dip_switch_usable rejects.
void restore_dip_defaults()
{
    for (int32_t i = 0; i < dip_switch_count(); i++) {
        const dip_switch_def& def = fe.adapter->dip_switches[i];
        if (!dip_switch_usable(def))
            continue;
        uint16_t& word = fe.settings.dip_words[def.word];
        // Replaces the bits under this switch's mask and keeps the rest, because several switches
        // can share one word. With mask 0x0C, default 0x08 and word 0x37, the kept bits are 0x33
        // and the result is 0x3B.
        word = uint16_t((def.default_value & def.mask) | (word & ~def.mask));
    }
}

}  // namespace

// Edits go straight into fe.settings.dip_words while the page is drawn. No separate selection is
// kept: the shown choice is worked out from the word each time.
void menu_screen_gameplay()
{
    menu_page_header("Gameplay", "Cabinet DIP switches - applied when the game is next started or restarted");
    menu_list_alone();
    for (int32_t i = 0; i < dip_switch_count(); i++) {
        const dip_switch_def& def = fe.adapter->dip_switches[i];
        if (!dip_switch_usable(def))
            continue;
        uint16_t& word = fe.settings.dip_words[def.word];
        const int32_t current = dip_choice_index(def, word);
        const char* shown = def.choices[current].label;
        int32_t d = 0;
        const int32_t a = menu_item_value(def.label ? def.label : "", shown ? shown : "", &d, nullptr);
        // Activating the row and stepping it sideways both change the choice; settings_step turns
        // the two inputs into one step.
        if (a || d) {
            const dip_choice& next = def.choices[settings_wrapped(current, settings_step(a, d), def.choice_count)];
            // The new value is ORed in without masking, so a choice's value must lie within its
            // switch's mask. A stray bit would change a neighbouring switch and also stop
            // dip_choice_index from matching the choice.
            word = uint16_t((word & ~def.mask) | next.value);
        }
    }
    if (menu_item_value("Restore Defaults", nullptr, nullptr, nullptr))
        restore_dip_defaults();
    // Outside a game the row is not laid out at all, because the test of fe.running comes first.
    // Activating it just opens the question; the restart itself waits for the answer.
    if (fe.running && menu_item_value("Restart Now to Apply", nullptr, nullptr, nullptr))
        ui_confirm_open(CONFIRM_RESTART, 0,
                        "Restart the game with the new switch settings? Unsaved progress will be lost.");
    menu_footer();
    settings_screen_back(screen_gameplay);
}

namespace {

void toggle_item(const char* label, int32_t& value)
{
    int32_t d = 0;
    // The item call stands on the left of the || so that d is filled in before it is tested.
    if (menu_item_value(label, settings_on_off(value), &d, nullptr) || d)
        value = settings_toggled(value);
}

}  // namespace

void menu_screen_extras()
{
    fe_settings& s = fe.settings;
    menu_page_header("Extras", nullptr);
    menu_list_alone();
    char text[96];
    int32_t d = 0;

    // Without support from the feature table the row stays visible but disabled, and reads
    // "Unsupported" whatever the stored setting is.
    const bool rewind_supported = fe.feature_enabled[feature_rewind] != 0;
    if (menu_item_enabled("Rewind", rewind_supported ? settings_on_off(s.rewind) : "Unsupported", rewind_supported, &d,
                          "Hold the Rewind hotkey (Backspace) to step back in time.")
        || d) {
        s.rewind = settings_toggled(s.rewind);
        // Switching either way during a game resets the ring, so history from before the change is
        // not carried on.
        if (fe.running)
            rewind_ring_reset();
    }
    std::snprintf(text, sizeof text, "%d MB", int(s.rewind_mb));
    int32_t a = menu_item_enabled("Rewind Memory Limit", text, s.rewind != 0, &d,
                                  "Older history is discarded beyond this budget.");
    if (a || d) {
        // Moves in steps of 16 MB between 16 and 512. The ring's budget is kept in bytes and must
        // follow the setting here: 64 MB becomes 64 << 20, or 67108864.
        s.rewind_mb = settings_clamped(s.rewind_mb, 16 * settings_step(a, d), 16, 512);
        fe.rewind.budget = uint64_t(s.rewind_mb) << 20;
    }
    if (rewind_active()) {
        // Each entry counts as four frames: 900 entries at 60 frames a second are 3600 frames,
        // shown as 60.0 s. The total is in bytes, so 3145728 shows as 3.0 MB.
        std::snprintf(text, sizeof text, "%.1f s, %.1f MB", fe.rewind.count * 4 / fe.adapter->frame_rate,
                      double(fe.rewind.total) / 1048576.0);
        menu_item_enabled("Rewind History", text, 0, nullptr, nullptr);
    }
    toggle_item("Autosave on Exit", s.autosave_exit);
    toggle_item("Autosave on Main Menu", s.autosave_menu);
    toggle_item("Pause When Unfocused", s.pause_on_focus_loss);

    // A movie being played back is active too, so playback has to be ruled out before offering to
    // stop a recording.
    const bool recording = movie_active() && !movie_playing();
    if (recording) {
        if (menu_item_value("Stop Recording", nullptr, nullptr, fe.movie_label))
            movie_stop();
    } else if (menu_item_enabled("Record Input Movie", nullptr, fe.running && fe.feature_enabled[feature_input_movies],
                                 nullptr, "Records your inputs from the current moment; replays exactly.")) {
        // Recording begins before the game resumes, so the movie starts at the moment the player
        // paused.
        movie_record_start();
        fe_resume();
    }
    if (menu_item_enabled("Play Latest Movie", nullptr, fe.rom_loaded && !recording, nullptr,
                          "Loads the movie's starting point and replays its inputs.")) {
        // A running game would be replaced by the movie's starting point, so the player is asked
        // first. With no game running there is nothing to lose and playback starts directly.
        if (fe.running) {
            ui_confirm_open(CONFIRM_PLAY_MOVIE, CONFIRM_PLAY_MOVIE_VALUE,
                            "Play the latest movie? Unsaved progress will be lost.");
        } else {
            movie_play_latest();
            // The menu closes only if playback really began; otherwise the player stays on this
            // page.
            if (movie_playing())
                fe_resume();
        }
    }
    if (menu_item_enabled("Take Screenshot", nullptr, fe.running, nullptr, fe.screenshots_dir))
        screenshot_save();
    // The footer shows the whole path, which the row may have to shorten.
    menu_item_path("Data Folder", fe.data_dir, 0, fe.data_dir);
    if (menu_item_value("Reset All Settings", nullptr, nullptr,
                        "Restores every setting and mapping. Save states are kept."))
        ui_confirm_open(CONFIRM_RESET_SETTINGS, 0,
                        "Reset all settings and controls to defaults? Save states are kept.");

    menu_footer();
    settings_screen_back(screen_extras);
}
