// frontend_state: the frontend's one process-wide record, shared by every
// part of the frontend on the main thread. It is a static, trivially
// copyable record (never on the stack), zeroed whole by the entry before
// anything else; each part of the frontend owns some of its fields.
#pragma once

#include <SDL_audio.h>
#include <SDL_gamecontroller.h>
#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <type_traits>

#include "frontend/base/audio_types.h"
#include "frontend/base/file_types.h"
#include "frontend/base/game_adapter.h"
#include "frontend/base/game_types.h"
#include "frontend/base/menu_types.h"
#include "frontend/base/settings_types.h"
#include "platform/dir_listing.h"
#include "platform/paths.h"

struct frontend_state {
    // Entry and edition choice.
    const game_adapter* adapter;   // always &working_adapter after the entry
    const adapter_set* set;        // none when a single game_adapter is hosted
    int32_t edition;               // index into set->adapters
    int32_t edition_unconfirmed;   // chosen by --version and its set not loaded yet: not saved
    game_adapter working_adapter;  // copy of the chosen edition; patched by the profile
    char edition_rom_path[ADAPTER_SET_MAX][PATH_CAPACITY];
    char rom_path[PATH_CAPACITY];  // the current edition's ROM path

    // Data folder and its files.
    char data_dir[PATH_CAPACITY];
    char settings_path[PATH_CAPACITY];
    char states_dir[PATH_CAPACITY];
    char nvram_dir[PATH_CAPACITY];
    char screenshots_dir[PATH_CAPACITY];
    char movies_dir[PATH_CAPACITY];
    char log_path[PATH_CAPACITY];
    char base_path[PATH_CAPACITY];  // the program's folder ("" when unknown), "/"-ended

    // Settings.
    settings_store store;
    fe_settings settings;
    input_binding input_bindings[ADAPTER_INPUT_MAX];
    input_binding hotkey_bindings[hotkey_count];
    int32_t settings_file_read;        // settings_load_file's outcome, not yet taken by settings_read_all
    int32_t settings_out_of_memory;    // settings.ini could not be read for memory: never written over
    int32_t settings_write_outcome;    // errno of the last write, 0 when it succeeded
    int32_t settings_write_cause;      // errno of the last failed write told by a toast, 0 none
    // Why settings.ini, there but not readable for a cause outside its
    // content or no regular file, is neither moved aside nor written this
    // run; "" otherwise.
    char settings_read_notice[160];  // as long as a toast
    int32_t settings_read_told;      // the notice has had its toast
    // Values settings.ini carries for other parts.
    char browse_dir[PATH_CAPACITY];                // the ROM browser's folder
    int32_t current_slot;                          // save slot, 1 to 10
    int64_t edition_last_played[ADAPTER_SET_MAX];  // seconds since 1970, 0 never

    // Picture: the fetched frame, its grading and the textures drawn from it.
    uint32_t* frame_xrgb;           // XRGB8888, width x height of the working adapter
    uint16_t* frame_rgb555;         // staging for get_frame_rgb555
    uint32_t* frame_graded;         // ARGB8888 with alpha 255
    uint8_t gamma_lut[256];         // brightness and gamma, for all three channels
    int32_t gamma_lut_dirty;        // rebuild gamma_lut before its next use
    SDL_Texture* picture_texture;   // ARGB8888, streaming, the picture's size
    SDL_Texture* scanline_texture;  // ARGB8888, 1 x (2 x picture height)
    SDL_Texture* mask_texture;      // ARGB8888, the picture rectangle's size
    int32_t mask_cache[4];          // rectangle width, height, mask, mask_strength it was built for

    // Input.
    SDL_GameController* controllers[INPUT_CONTROLLER_MAX];
    int32_t controller_count;

    // Profile and features.
    game_profile profile;
    int32_t feature_enabled[profile_feature_count];
    char feature_summary[FEATURE_SUMMARY_SIZE];

    // Menu and notices.
    int32_t menu_active;
    menu_stack menu;
    menu_input_state menu_input;
    menu_input_memory menu_input_kept;
    menu_layout layout;
    screen_areas taken;                   // this frame's gadgets and footer
    int32_t output_width, output_height;  // the renderer's output, read every frame
    int32_t ui_scale;                     // percent, set every frame
    char toast_text[TOAST_CAPACITY];
    uint64_t toast_until;       // counter until which the toast shows
    int32_t toast_path_at;      // where the path it names stands in toast_text, -1 none
    int32_t toast_path_length;  // and its length
    int32_t toast_lasting;      // the toast shown is one a later toast must not displace unseen
    toast_notice toast_next;    // such a toast displaced, shown when the one shown has had its time
    char box_title[64];
    char box_text[700];
    int32_t box_path_at, box_path_length;  // the path it names, -1 none
    int32_t confirm_action;
    int32_t confirm_value;
    char confirm_text[256];
    int32_t confirm_path_at, confirm_path_length;  // the path it names, -1 none
    // The key-capture request the bindings screens fill before pushing it.
    int32_t capture_index;      // into input_bindings, or hotkey_bindings
    int32_t capture_column;     // 0 key, 1 alternate key, 2 controller code
    int32_t capture_hotkey;     // capture_index is a hotkey
    uint64_t capture_started;   // counter
    int32_t gadget_editing;     // the gadget the gadget editor edits
    SDL_Texture* glow_texture;  // 24 x 18 target of the ambient-glow background

    // Start-up and shutdown.
    SDL_Window* window;
    int32_t window_covers_display;  // full screen carried out by the program itself, no window manager doing it
    SDL_Point window_place;         // then the window's place to give back: where it stood, or centred on its display
    SDL_Renderer* renderer;
    uint64_t perf_freq;                   // performance-counter ticks a second
    int32_t frames_limit;                 // "--frames"; 0 when not given
    char screenshot_path[PATH_CAPACITY];  // "--screenshot"; "" when not given
    int16_t* sample_buffer;               // one frame's stereo pairs, the largest max_samples of the editions

    // Main loop.
    int32_t quit;
    int32_t exit_code;             // fe_main's result after shutdown: 1 once a run failed
    int32_t paused;                // the pause hotkey
    uint64_t last_tick;            // counter at the previous pass
    double pace_acc_ms;            // pacing accumulator
    int32_t combo_held;            // controller menu combination held in the previous pass
    double game_fps, display_fps;  // over the last statistics window
    int32_t fps_frames, fps_presents;
    uint64_t fps_window_start;

    // Game life cycle.
    int32_t running;  // a game runs (it may be paused or under the menu)
    int32_t rom_loaded;
    char rom_message[512];   // why no ROM is loaded
    uint64_t frames_played;  // since the game was last started
    double frame_ms_avg;     // running average of run_frame's time
    uint32_t input_word;
    int32_t pulse_left[ADAPTER_INPUT_MAX];
    int32_t was_pressed[ADAPTER_INPUT_MAX];
    int32_t input_latch;                   // every input reads as released until all are let go
    int32_t rom_target_edition;            // the edition a picked ROM file is meant for
    char pending_rom_path[PATH_CAPACITY];  // the ROM the switch question would load

    // Editions' ROM status (Select Version, ROM Configuration).
    int32_t edition_status[ADAPTER_SET_MAX];  // rom_status values, as last refreshed
    char edition_status_text[ADAPTER_SET_MAX][ROM_STATUS_TEXT_SIZE];
    game_profile edition_profiles[ADAPTER_SET_MAX];  // for the detail panel
    int32_t edition_profiles_loaded;                 // edition_profiles filled (once a run)

    // ROM browser.
    dir_entry* browser_entries;  // the listing shown; none while the screen is closed
    int32_t browser_count;
    int32_t browser_listed;    // a listing is shown (an empty folder's holds no entries)
    int32_t browser_drives;    // the listing holds the locations
    int32_t browser_unlisted;  // browse_dir could not be listed at the last try, its notice logged
    int32_t browser_show_all;  // every file, not only the game's

    // Rewind and save-state slots (their own parts use these too).
    rewind_ring rewind;
    int32_t rewinding;            // the rewind hotkey stepped back in this pass
    slot_info slots[SLOT_COUNT];  // the index of the slot files
    int32_t slot_index_stale;     // slot files or the game changed since the index was read

    // Input movies.
    char movie_label[128];           // "REC name" or "PLAY name" while a movie runs, else ""
    FILE* movie_file;                // the recording's file, else none
    char movie_path[PATH_CAPACITY];  // the recording's path
    uint32_t movie_frames;           // words recorded
    FILE* movie_input;               // the played movie, open at its next word, else none

    // NVRAM files.
    int32_t nvram_rejected;     // the file was refused at the ROM load; moved aside before a save
    int32_t nvram_retry;        // the last write failed; write again at the next occasion
    int32_t nvram_held;         // the file could not be read for a passing cause: not written this run
    int32_t nvram_write_cause;  // errno of the last failed write told by a toast, 0 none

    // Audio output.
    SDL_AudioDeviceID audio_device;  // 0 when none is open
    SDL_AudioSpec audio_spec;        // what the device granted
    int32_t audio_drops;             // chunks dropped on a long queue, since start
    int32_t audio_underruns;         // empty queue found, since start
    int32_t audio_resampler_rate;    // the game's sample rate, rounded
    int32_t audio_refill;            // the next push first fills the queue with silence up to the target
    int32_t audio_fade_left;         // output frames still fading in after that silence
    audio_level_control audio_level;
    audio_resampler_state audio_resampler;  // the game's rate to the device's; set up while a device is open
};

static_assert(std::is_trivially_copyable_v<frontend_state>);

extern frontend_state fe;

// Ends the run with exit status 1 after the current pass (at once when the
// loop has not begun), logging the reason as one line, which also goes to
// the standard error stream: for scripted runs that cannot do what they ask.
void fe_fail_run(const char* format, ...) __attribute__((format(printf, 1, 2)));
