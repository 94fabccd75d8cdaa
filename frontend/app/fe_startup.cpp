// fe_main: the frontend's start-up, its main loop and the ordered shutdown.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "frontend/audio/audio_output.h"
#include "frontend/app/command_line.h"
#include "frontend/host/data_folder.h"
#include "frontend/host/display_loss.h"
#include "frontend/app/frontend_entry.h"
#include "frontend/ui/font_atlas.h"
#include "frontend/base/frontend_state.h"
#include "frontend/game/game_life.h"
#include "frontend/game/game_profile.h"
#include "frontend/host/host_seams.h"
#include "frontend/host/quit_signals.h"
#include "frontend/files/input_movie.h"
#include "frontend/app/main_loop.h"
#include "frontend/files/nvram_files.h"
#include "frontend/files/screenshot.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/screens/rom_browser.h"
#include "frontend/files/save_slots.h"
#include "frontend/host/video_output.h"
#include "frontend/host/window_mode.h"
#include "frontend/host/window_size.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"
#include "platform/standard_streams.h"
#include "frontend/game/rom_search.h"
#include "frontend/settings/settings_model.h"
#include "frontend/settings/settings_store.h"
#include "frontend/ui/menu_system.h"
#include "frontend/settings/input_bindings.h"

static const char* app_title() { return fe.set ? fe.set->title : fe.adapter->name; }

// A path option longer than its use takes is refused, never cut.
static const char* checked_path_option(const char* option, const char* value, size_t longest = PATH_CAPACITY - 1)
{
    if (value && strlen(value) > longest) {
        log_printf("%s ignored: the path is longer than %zu bytes", option, longest);
        return nullptr;
    }
    return value;
}

// The data folder and the paths inside it; all of them are "" when no
// folder can be used, and notice says what the user is told.
static void form_paths(bool portable, char* notice, size_t notice_size)
{
    fe_choose_data_dir(fe.base_path, portable, app_title(), fe.data_dir, notice, notice_size);
    if (!fe.data_dir[0])
        return;
    path_join(fe.settings_path, PATH_CAPACITY, fe.data_dir, "settings.ini");
    path_join(fe.states_dir, PATH_CAPACITY, fe.data_dir, "states");
    path_join(fe.nvram_dir, PATH_CAPACITY, fe.data_dir, "nvram");
    path_join(fe.screenshots_dir, PATH_CAPACITY, fe.data_dir, "screenshots");
    path_join(fe.movies_dir, PATH_CAPACITY, fe.data_dir, "movies");
    path_join(fe.log_path, PATH_CAPACITY, fe.data_dir, "frontend.log");
    make_dirs(fe.states_dir);
    make_dirs(fe.screenshots_dir);
    make_dirs(fe.movies_dir);
    if (fe.adapter->nvram_save)
        make_dirs(fe.nvram_dir);
}

// The window size from the settings, fitted to display 0's desktop; a lowered
// scale is kept in the settings. An exact "--window" size replaces it.
static window_size start_window_size(const fe_options& o)
{
    fe_fit_window_scale();
    window_size size =
        fe_window_size(fe.adapter->height, fe.adapter->aspect, fe.settings.window_scale, fe.settings.rotation);
    if (o.window_w >= 320 && o.window_h >= 240)
        size = {o.window_w, o.window_h};
    else if (o.window_w || o.window_h)
        log_printf("--window %dx%d ignored: smaller than 320x240", o.window_w, o.window_h);
    return size;
}

// The media library's end, and with it the signals' own handling.
static void media_quit()
{
    quit_signals_release();
    SDL_Quit();
}

static int fail_startup(const char* what)
{
    log_printf("%s", what);
    media_quit();
    return 1;
}

// Why a path from the command line names nothing (no such file, a dangling
// link, a link loop, an empty name): the system's cause, else 0.
static int named_nothing(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? 0 : errno;
}

// A path from the command line becomes the edition's ROM path (and so is
// saved) only once its set loads; a refused one is for this run's message
// alone, and the configured path stays. A path that names nothing is said,
// never replaced by a set the search finds.
static void rom_at_start(const char* rom_option)
{
    char configured[PATH_CAPACITY];
    memcpy(configured, fe.rom_path, sizeof configured);
    // A path too long to use is refused as a set that does not load, never
    // passed over for the configured one.
    const bool too_long = rom_option && strlen(rom_option) >= PATH_CAPACITY;
    const int missing = rom_option && !too_long ? named_nothing(rom_option) : 0;
    if (rom_option && !too_long)
        path_full(rom_option, fe.rom_path, PATH_CAPACITY);
    const game_adapter* a = fe.adapter;
    if (fe.set) {
        for (int32_t i = 0; i < fe.set->count; i++)
            if (i != fe.edition)
                rom_search(fe.set->adapters[i].rom_hint, fe.edition_rom_path[i]);
        if (!missing)
            rom_search(a->rom_hint, fe.rom_path);
    }
    if (a->not_playable && a->not_playable[0]) {
        snprintf(fe.rom_message, sizeof fe.rom_message, "%s", a->not_playable);
    } else if (too_long) {
        rom_load(rom_option);
    } else if (missing) {
        char line[LOG_MESSAGE_MAX + 1];
        message_target said[] = {{line, sizeof line}, {fe.rom_message, sizeof fe.rom_message}};
        message_format(said, 2, "--rom %s not found: %s", rom_option[0] ? message_path(rom_option) : "\"\"",
                       strerror(missing));
        log_printf("%s", line);
    } else if (fe.rom_path[0]) {
        rom_load(fe.rom_path);
    } else if (fe.set) {
        snprintf(fe.rom_message, sizeof fe.rom_message, "No ROM set for %s. Open ROM Configuration and pick %s.",
                 a->name, a->rom_hint);
    } else {
        snprintf(fe.rom_message, sizeof fe.rom_message, "No ROM selected. Choose ROM Selection and pick %s.%s",
                 a->rom_hint, "");
    }
    if (rom_option && !fe.rom_loaded)
        memcpy(fe.rom_path, configured, sizeof configured);
}

// Loads the "--state" file into the loaded game and starts it there; false
// with the reason in error (200 bytes) when the file is refused.
static bool load_state_at_start(const char* file, char* error, size_t error_size)
{
    size_t size = 0;
    errno = ENAMETOOLONG;  // a path longer than the frontend's paths is never opened
    char* data = strlen(file) < PATH_CAPACITY ? festate_file_read(file, &size, error, error_size) : nullptr;
    if (!data) {
        // Another magic is the container's refusal; anything else kept the file from being read.
        if (errno != EILSEQ)
            snprintf(error, error_size, "cannot read file");
        return false;
    }
    size_t payload_size = 0;
    const uint8_t* payload =
        festate_read(reinterpret_cast<const uint8_t*>(data), size, nullptr, &payload_size, error, error_size);
    if (!payload || !fe.adapter->load_state(payload, payload_size, error, error_size)) {
        free(data);
        return false;
    }
    fe.running = 1;
    // The ring is reset as after a slot load, so rewinding never crosses the loaded state.
    rewind_ring_reset();
    fe_fetch_frame();
    video_update_texture();
    free(data);
    return true;
}

// A script's run ends on a refused state before its first frame; a player
// is told and starts as if no state was given.
static void state_at_start(const char* file)
{
    char error[200] = "";
    const char* shown = file[0] ? message_path(file) : "\"\"";
    if (load_state_at_start(file, error, sizeof error))
        log_printf("--state %s loaded", shown);
    else if (fe.frames_limit != 0)
        fe_fail_run("--state %s not loaded: %s", shown, error);
    else
        ui_toast("--state %s rejected: %s", shown, error);
}

// SDL falls back to a video driver without windows when it reaches no
// display; the program then runs unseen, so it takes one only when the user
// named it in SDL_VIDEODRIVER (a comma-separated list).
static bool unasked_windowless_driver(const char* driver)
{
    static const char* const windowless[] = {"dummy", "evdev", "offscreen"};
    bool without_windows = false;
    for (const char* name : windowless)
        without_windows = without_windows || (driver && SDL_strcasecmp(driver, name) == 0);
    if (!without_windows)
        return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    for (const char* p = asked; p && *p;) {
        const char* end = strchr(p, ',');
        const size_t n = end ? size_t(end - p) : strlen(p);
        if (n == strlen(driver) && SDL_strncasecmp(p, driver, n) == 0)
            return false;
        p = end ? end + 1 : p + n;
    }
    return true;
}

// The picture as the game makes it; a file that cannot be written fails the
// run. Only a regular file is replaced: a link, FIFO, socket, folder or
// device at the name stays as it is.
static void write_exit_screenshot()
{
    if (!fe.screenshot_path[0]) {
        fe_fail_run("--screenshot \"\" not written: %s", strerror(ENOENT));
        return;
    }
    if (path_itself_is_non_regular(fe.screenshot_path)) {
        fe_fail_run("--screenshot %s not written: not a regular file", fe.screenshot_path);
        return;
    }
    errno = 0;
    const int result = picture_save_png(fe.screenshot_path, 0);
    if (result != 1)
        fe_fail_run("--screenshot %s not written: %s", message_path(fe.screenshot_path),
                    strerror(result < 0 || !errno ? ENOMEM : errno));
}

// The display went away under the program: what a quit keeps is kept, in
// files only, as the X library cannot go on; the process then ends with
// status 1.
static void keep_session_without_display()
{
    log_printf("display connection lost");
    fe_keep_session(fe_quit_autosave());
    settings_write_all();
    log_close();
}

static void shutdown(bool screenshot_asked)
{
    // A run that failed before its game made a frame has no picture to
    // give: a file already at the name stays as it was.
    if (screenshot_asked && fe.exit_code != 0 && fe.frames_played == 0)
        log_printf("--screenshot %s not written: the run failed before its game ran",
                   fe.screenshot_path[0] ? message_path(fe.screenshot_path) : "\"\"");
    else if (screenshot_asked)
        write_exit_screenshot();
    log_printf("exit: %llu frames, %d audio underruns, %d drops", static_cast<unsigned long long>(fe.frames_played),
               fe.audio_underruns, fe.audio_drops);
    settings_write_all();
    nvram_file_save();
    movie_stop();
    display_loss_unwatch();  // all is kept; the window's end is the X library's
    rewind_ring_free();
    slot_info_clear();
    audio_close();
    input_close_controllers();
    if (fe.adapter->unload)
        fe.adapter->unload();
    font_atlas_free();
    video_destroy_textures();
    SDL_DestroyRenderer(fe.renderer);
    fe.renderer = nullptr;
    SDL_DestroyWindow(fe.window);
    fe.window = nullptr;
    video_free_buffers();
    free(fe.sample_buffer);
    fe.sample_buffer = nullptr;
    rom_browser_free();
    settings_clear(&fe.store);
    log_close();
    media_quit();
}

int fe_main(int argc, const char* const* argv)
{
    char** args = const_cast<char**>(argv);
    const fe_options o = fe_parse_command_line(argc, args, fe.set != nullptr);
    if (o.help) {
        const char* ids[ADAPTER_SET_MAX];
        const int count = fe.set ? fe.set->count : 0;
        for (int i = 0; i < count; i++)
            ids[i] = fe.set->adapters[i].id;
        fe_print_usage(stdout, argv[0], fe.adapter->rom_hint, fe.set ? ids : nullptr, count);
        return stdout_flushed("--help") ? 0 : 1;
    }
    // A script's mistyped count would run without end.
    if (o.frames_refused) {
        const char* value = !o.frames_value ? "(missing)" : o.frames_value[0] ? o.frames_value : "\"\"";
        stderr_printf("--frames: not a frame count: %s\n", value);
        return 2;
    }

    SDL_SetHint("SDL_VIDEO_ALLOW_SCREENSAVER", "0");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0");
    SDL_SetHint("SDL_APP_NAME", app_title());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // its quit event is then the window's close alone
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        stderr_printf("SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    quit_signals_catch();
    if (const char* driver = SDL_GetCurrentVideoDriver(); unasked_windowless_driver(driver)) {
        const char* display = getenv("DISPLAY");
        const bool named = display && *display;
        stderr_printf("no display to open a window on: %s%s%s; set DISPLAY to a running X server (such as :0) "
                      "to show the window, or SDL_VIDEODRIVER=offscreen to run without one\n",
                      named ? "DISPLAY=" : "DISPLAY is not set", named ? display : "", named ? " cannot be opened" : "");
        media_quit();
        return 1;
    }
    // Sound is optional: without it the game runs silent.
    const bool audio_ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    char audio_error[256] = "";
    if (!audio_ok)
        snprintf(audio_error, sizeof audio_error, "%s", SDL_GetError());

    if (char* base = SDL_GetBasePath()) {
        snprintf(fe.base_path, sizeof fe.base_path, "%s", strlen(base) < PATH_CAPACITY ? base : "");
        SDL_free(base);
    }
    // What start-up tells of the data folder and the log: on stderr and in
    // the log at once, by a toast once the window is up.
    char data_notice[PATH_CAPACITY * 2 + 256];
    form_paths(o.portable, data_notice, sizeof data_notice);
    const int log_cause = fe.data_dir[0] && !log_open(fe.log_path) ? errno : 0;
    fe_choose_last_edition(argc, argv);
    log_printf("%s starting; data folder %s", app_title(), fe.data_dir[0] ? message_path(fe.data_dir) : "none");
    if (data_notice[0])
        log_printf("%s", data_notice);
    if (log_cause)
        log_printf("log %s not written: %s", message_path(fe.log_path), strerror(log_cause));
    slot_files_finish_interrupted_saves();
    fe_remove_stale_temporaries();
    if (fe.set)
        log_printf("version: %s (%s)", fe.adapter->name, fe.adapter->id);
    if (!audio_ok)
        log_printf("audio disabled: %s", audio_error);
    fe_parse_command_line(argc, args, fe.set != nullptr, log_printf);  // again, to say what it passes over
    fe_note_unknown_versions(argc, argv);

    profile_apply(checked_path_option("--profile", o.profile_file));
    if (!settings_read_all())
        return fail_startup("out of memory");
    if (!fe.feature_enabled[feature_rewind])
        fe.settings.rewind = 0;
    if (o.rotation >= 0)
        fe.settings.rotation = o.rotation & 3;
    if (fe.current_slot < 1 || fe.current_slot > 10)
        fe.current_slot = 1;
    if (o.fullscreen >= 0)
        fe.settings.fullscreen = o.fullscreen;
    if (o.scale > 0)
        fe.settings.window_scale = o.scale;
    fe.frames_limit = o.frames;
    const char* shot = checked_path_option("--screenshot", o.screenshot_path, WRITABLE_PATH_MAX);
    if (shot)
        snprintf(fe.screenshot_path, sizeof fe.screenshot_path, "%s", shot);
    else if (o.screenshot_path)
        fe.exit_code = 1;  // the file asked for cannot be written: the run fails at its end

    fe.perf_freq = fe_seams.counter_frequency();
    fe.gamma_lut_dirty = 1;
    const window_size size = start_window_size(o);
    char title[200];
    if (fe.set)
        snprintf(title, sizeof title, "%s - %s", fe.set->title, fe.adapter->name);
    else
        snprintf(title, sizeof title, "%s", fe.adapter->name);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fe.settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    fe.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
    if (!fe.window) {
        log_printf("SDL_CreateWindow failed: %s", SDL_GetError());
        media_quit();
        return 1;
    }
    display_loss_watch(keep_session_without_display);
    SDL_SetWindowMinimumSize(fe.window, 320, 240);
    Uint32 renderer_flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (fe.settings.vsync)
        renderer_flags |= SDL_RENDERER_PRESENTVSYNC;
    fe.renderer = SDL_CreateRenderer(fe.window, -1, renderer_flags);
    if (!fe.renderer)
        fe.renderer = SDL_CreateRenderer(fe.window, -1, SDL_RENDERER_SOFTWARE);
    if (!fe.renderer) {
        log_printf("SDL_CreateRenderer failed: %s", SDL_GetError());
        media_quit();
        return 1;
    }
    // The renderer may have made the window anew; where no window manager
    // makes it full screen, it covers the display itself from here on.
    if (fe.settings.fullscreen)
        fe_apply_window_mode();
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(fe.renderer, &info) == 0)
        log_printf("renderer: %s", info.name);
    if (!font_atlas_init(fe.renderer))
        log_printf("font atlas failed to initialise");

    int32_t max_samples = fe.adapter->max_samples;
    if (fe.set)
        for (int32_t i = 0; i < fe.set->count; i++)
            if (fe.set->adapters[i].max_samples > max_samples)
                max_samples = fe.set->adapters[i].max_samples;
    if (max_samples < 0)
        max_samples = 0;
    fe.sample_buffer = static_cast<int16_t*>(calloc(size_t(max_samples) * 2 + 16, sizeof(int16_t)));
    if (!video_create_picture() || !fe.sample_buffer)
        return fail_startup("out of memory");

    input_open_controllers();
    audio_open();

    rom_at_start(o.rom_path);
    if (fe.rom_loaded)
        settings_write_all();
    video_update_texture();
    if (o.state_file && fe.rom_loaded)
        state_at_start(o.state_file);
    if (o.no_menu && fe.rom_loaded && !fe.running && !fe.quit)
        fe_start_game();
    if (!fe.running)
        menu_open(screen_main_menu);
    if (fe.rom_loaded)
        slot_index_refresh();
    // A run that counts frames has no one to pick a ROM.
    if (fe.frames_limit != 0 && !fe.rom_loaded)
        fe_fail_run("--frames %d: no game can start: %s", fe.frames_limit, fe.rom_message);

    if (log_cause)
        ui_toast_logged("log %s not written: %s", message_path(fe.log_path), strerror(log_cause));
    if (data_notice[0])
        ui_toast_logged("%s", data_notice);
    fe.last_tick = fe.fps_window_start = fe_seams.counter();
    fe_main_loop();
    shutdown(shot != nullptr);
    return fe.exit_code;
}
