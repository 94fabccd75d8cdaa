// The main loop run whole against the test game with the fake host: pacing,
// events and hotkeys.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "frontend/audio/audio_output.h"
#include "frontend/app/frame_pacing.h"
#include "frontend/game/game_life.h"
#include "frontend/files/rewind_ring.h"
#include "host_fixture.h"
#include "tests/text_contains.h"

namespace {

// Each test is a script over host.pass, which counts from 1. A key or event queued in one pass
// shows its effect in the next, which is why the action and its check stand in neighbouring
// passes.
class MainLoop : public frontend_host_test {};

TEST_F(MainLoop, ALongPassRunsThreeFramesAndKeepsAPeriod)
{
    // At 60.024 frames a second a period is 16.66 ms. The first pass of 100 ms holds six periods,
    // but three frames run and one period is kept. The next, 40 ms from an empty account, runs two
    // frames, five in all, and keeps 40 - 33.32 = 6.68 ms.
    test_adapter_config config;
    config.frame_rate = 60.024;
    test_adapter_configure(config);
    uint64_t frames_after[3] = {};
    host.pass_ms = 100;
    host.on_pass = [&] {
        if (host.pass == 1)
            host.pass_ms = 40;  // the next pass's advance
        if (host.pass >= 2)
            frames_after[host.pass - 2] = fe.frames_played;
        if (host.pass == 2) {
            EXPECT_NEAR(fe.pace_acc_ms, 16.66, 0.01);
            // Emptied so that the 40 ms of the next pass are measured alone; the kept period would
            // otherwise add a frame.
            fe.pace_acc_ms = 0;
        }
        if (host.pass == 3) {
            EXPECT_NEAR(fe.pace_acc_ms, 6.68, 0.01);
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    EXPECT_EQ(frames_after[0], 3u);
    EXPECT_EQ(frames_after[1], 5u);
}

// Ten simulated seconds of passes: with vsync (no sleeping) and without
// (the loop's own sleeps move the clock).
TEST_F(MainLoop, TenSecondsEmulateSixHundredFrames)
{
    for (const int vsync : {1, 0}) {
        test_adapter_configure(test_adapter_config{.frame_rate = 60.024});
        host = fake_host{};
        // Without vsync a pass costs just 0.5 ms by itself, and the loop's sleeps supply the rest
        // of the time.
        host.pass_ms = vsync ? 7 : 0.5;
        uint64_t start = 0;
        host.on_pass = [&] {
            if (host.pass == 1) {
                fe.settings.vsync = vsync;
                // The clock already includes the first pass's advance here, so it is taken off
                // again: 7 ms is 7000 microseconds.
                start = host.now_us - uint64_t(host.pass_ms * 1000);  // the loop's first measure
            }
            if (host.now_us - start >= 10'000'000)
                fe.quit = 1;
        };
        // A backstop well out of reach: ten seconds in steps of 0.5 ms are 20,000 passes, so the
        // run ends by the clock and not by this limit.
        host.quit_after = 1'000'000;
        ASSERT_EQ(run({"--no-menu", "--rom", rom, "--window", "320x240"}), 0);
        // Ten seconds at 60.024 are 600.24 periods, so 600 frames are whole, and one more may fall
        // in the pass that crosses the end.
        EXPECT_GE(fe.frames_played, 600u) << vsync;
        EXPECT_LE(fe.frames_played, 601u) << vsync;
        settings_clear(&fe.store);
    }
}

TEST_F(MainLoop, TimePausedOrInTheMenuIsNeverBanked)
{
    // The count is noted one pass after each stop and compared some eighteen long passes later.
    // Had those passes of 100 ms been banked, the resumed loop would run several frames at once to
    // catch up.
    uint64_t before = 0;
    host.pass_ms = 5;
    host.on_pass = [&] {
        switch (host.pass) {
        case 10:
            push_key(SDL_SCANCODE_P);  // the pause hotkey's second key
            host.pass_ms = 100;
            break;
        case 11:
            before = fe.frames_played;
            EXPECT_TRUE(fe.paused);
            break;
        case 29:
            // Back to 5 ms, less than a period, before play resumes: the first pass after it can
            // then owe one frame at most, and anything beyond that would be banked time.
            host.pass_ms = 5;  // the next pass's advance
            break;
        case 30:
            EXPECT_EQ(fe.frames_played, before);
            push_key(SDL_SCANCODE_P);
            break;
        case 31:
            EXPECT_FALSE(fe.paused);
            EXPECT_LE(fe.frames_played, before + 1);
            push_key(SDL_SCANCODE_ESCAPE);
            host.pass_ms = 100;
            break;
        case 32:
            before = fe.frames_played;
            EXPECT_TRUE(fe.menu_active);
            break;
        // The same is done for the menu: a short pass comes before fe_resume, so that the limit of
        // one frame holds there too.
        case 49: host.pass_ms = 5; break;
        case 50:
            EXPECT_EQ(fe.frames_played, before);
            fe_resume();
            break;
        case 51:
            EXPECT_LE(fe.frames_played, before + 1);
            fe.quit = 1;
            break;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
}

TEST_F(MainLoop, DisplaySyncRunsOneFrameAPassOnlyAt60Hz)
{
    // Passes advance the clock by 2 ms, far less than a period. At 60 Hz a frame still runs in
    // each counted pass because the display sets the pace; at 75 Hz the clock does, and a period
    // of about 16.7 ms spans some eight passes.
    for (const int hz : {60, 75}) {
        host = fake_host{};
        host.refresh_hz = hz;
        host.pass_ms = 2;
        int passes_with_one = 0;
        uint64_t last = 0;
        host.on_pass = [&] {
            if (host.pass == 1)
                fe.settings.pacing = 1;
            // Passes 3 to 102 are counted, which makes a hundred; the first two only bring the
            // setting into effect.
            if (host.pass > 2 && fe.frames_played == last + 1)
                passes_with_one++;
            // Noted in uncounted passes too, so that the comparison is always with the pass just
            // before.
            last = fe.frames_played;
            if (host.pass == 102)
                fe.quit = 1;
        };
        ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
        if (hz == 60)
            EXPECT_EQ(passes_with_one, 100);
        else
            EXPECT_LT(passes_with_one, 20);  // exact game rate: one pass in eight
        settings_clear(&fe.store);
    }
}

TEST_F(MainLoop, EscapeOpensThePauseScreenAndRepeatsNeverAct)
{
    host.on_pass = [&] {
        switch (host.pass) {
        case 3:
            push_key(SDL_SCANCODE_ESCAPE, true);  // a repeat
            break;
        case 4:
            EXPECT_FALSE(fe.menu_active);
            // The menu hotkey is moved to M, yet the Escape pushed next must still open the menu:
            // that key works apart from the binding.
            fe.hotkey_bindings[hotkey_menu] = input_binding{SDL_SCANCODE_M, -1, -1};
            push_key(SDL_SCANCODE_ESCAPE);
            break;
        case 5:
            EXPECT_TRUE(fe.menu_active);
            EXPECT_EQ(top_screen(), screen_pause);
            // A depth of 1 means that the pause screen was opened once and stands alone.
            EXPECT_EQ(fe.menu.depth, 1);
            fe_resume();
            push_key(SDL_SCANCODE_M);  // the rebound key works too
            break;
        case 6:
            EXPECT_EQ(top_screen(), screen_pause);
            fe.quit = 1;
            break;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
}

TEST_F(MainLoop, SlotHotkeysWrap)
{
    // Starting from slot 1, F6 wraps back to 10, F7 wraps on to 1, and a second F7 is a plain step
    // to 2. Each value is read one pass after its key.
    std::vector<int> slots;
    host.on_pass = [&] {
        if (host.pass == 3)
            push_key(SDL_SCANCODE_F6);  // previous from 1
        if (host.pass == 4) {
            slots.push_back(fe.current_slot);
            push_key(SDL_SCANCODE_F7);  // next from 10
        }
        if (host.pass == 5) {
            slots.push_back(fe.current_slot);
            push_key(SDL_SCANCODE_F7);
        }
        if (host.pass == 6) {
            slots.push_back(fe.current_slot);
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    EXPECT_EQ(slots, (std::vector<int>{10, 1, 2}));
    EXPECT_TRUE(host_logged("Slot 10\n"));
}

TEST_F(MainLoop, PauseClearsTheAudioWithoutPausingTheDevice)
{
    host.pass_ms = 17;
    host.on_pass = [&] {
        if (host.pass == 20) {
            // With the device stopped the queue cannot drain by playing, so an empty queue in the
            // next pass can only come from clearing it.
            SDL_PauseAudioDevice(fe.audio_device, 1);  // hold what is queued
            audio_push_frame(fe.sample_buffer, 1000);
            EXPECT_GT(SDL_GetQueuedAudioSize(fe.audio_device), 0u);
            push_key(SDL_SCANCODE_PAUSE);
        }
        if (host.pass == 21) {
            EXPECT_TRUE(fe.paused);
            EXPECT_EQ(SDL_GetQueuedAudioSize(fe.audio_device), 0u);
            EXPECT_EQ(SDL_GetAudioDeviceStatus(fe.audio_device), SDL_AUDIO_PAUSED);  // as the test left it
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    EXPECT_NE(fe.frames_played, 0u);
}

TEST_F(MainLoop, ResetAsksOverThePauseScreen)
{
    host.on_pass = [&] {
        if (host.pass == 3)
            push_key(SDL_SCANCODE_F3);
        if (host.pass == 4) {
            EXPECT_TRUE(fe.menu_active);
            // An ASSERT, because the second entry of the stack is read below and means nothing at
            // a smaller depth.
            ASSERT_EQ(fe.menu.depth, 2);
            EXPECT_EQ(fe.menu.ids[0], screen_pause);
            EXPECT_EQ(fe.menu.ids[1], screen_confirm);
            EXPECT_EQ(fe.confirm_action, CONFIRM_RESTART);
            EXPECT_STREQ(fe.confirm_text, "Restart the game? Unsaved progress will be lost.");
            // The key has only asked so far: the game is still running behind the question.
            EXPECT_TRUE(fe.running);
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
}

TEST_F(MainLoop, FullScreenByHotkeyIsSavedAndByAltReturnIsNotInGameAndMenus)
{
    // One entry for each toggle tried: F11 turns full screen on (1), Alt+Return off (0), a
    // repeated Alt+Return on again (1), F11 in the menu off (0), and a repeated F11 changes
    // nothing (0).
    std::vector<int> flags;
    host.on_pass = [&] {
        if (host.pass == 3)
            push_key(SDL_SCANCODE_F11);
        if (host.pass == 4) {
            flags.push_back(fe.settings.fullscreen);
            EXPECT_NE(read_text(data_file("settings.ini")).find("fullscreen = 1"), std::string::npos);
            push_key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
        }
        if (host.pass == 5) {
            flags.push_back(fe.settings.fullscreen);
            // The window has left full screen but the file still says 1: the change by Alt+Return
            // was not written.
            EXPECT_NE(read_text(data_file("settings.ini")).find("fullscreen = 1"), std::string::npos);
            int w = 0, h = 0;
            SDL_GetWindowSize(fe.window, &w, &h);
            EXPECT_EQ(w, 960);  // a window again, of the start-up size
            EXPECT_EQ(h, 720);
            push_key(SDL_SCANCODE_RETURN, true, KMOD_RALT);  // held: every repeat toggles
            fe.menu_active = 1;                              // in the menus too
        }
        if (host.pass == 6) {
            flags.push_back(fe.settings.fullscreen);
            EXPECT_TRUE(SDL_GetWindowFlags(fe.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
            menu_open(screen_pause);
            push_key(SDL_SCANCODE_F11);  // the hotkey works in the menus as Alt+Return does
        }
        if (host.pass == 7) {
            EXPECT_TRUE(fe.menu_active);
            flags.push_back(fe.settings.fullscreen);
            // The repeat flag marks this as a key held down. The hotkey ignores it, unlike
            // Alt+Return above, so the flag noted next stays 0.
            push_key(SDL_SCANCODE_F11, true);  // held: once only
        }
        if (host.pass == 8) {
            flags.push_back(fe.settings.fullscreen);
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom, "--rotate", "0"}), 0);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 1, 0, 0}));
}

// A window moved or resized under a resting pointer gets a motion event at
// the pointer's new place in it: the row there is not selected, a real move
// then selects it, also when the motion comes before the window's event.
// Display's fifth row stands at y 275 in the 3x window (960 x 720) and in
// the dummy display's full screen (1024 x 768).
TEST_F(MainLoop, WindowChangingUnderARestingPointerSelectsNoRow)
{
    // The change is a plain function pointer, so the lambdas capture nothing and reach the window
    // through the global fe. motion_first sets which of the two events is queued first.
    struct case_ {
        const char* name;
        void (*change)();
        bool motion_first;
    };
    const case_ cases[] = {
        {"moved", [] { SDL_SetWindowPosition(fe.window, 40, 30); }, false},
        {"resized", [] { SDL_SetWindowSize(fe.window, 1024, 768); }, false},
        {"resized, the motion first", [] { SDL_SetWindowSize(fe.window, 1024, 768); }, true},
        {"full screen by its key", [] { push_key(SDL_SCANCODE_F11); }, false},  // last: it is saved
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        host = fake_host{};
        std::vector<int> cursors;
        // Bound to the display screen's own entry, so it reads whatever the loop last selected
        // there. fe outlives each run, and the reference stays good from case to case.
        int32_t& cursor = fe.menu.cursor[screen_display];
        host.on_pass = [&] {
            switch (host.pass) {
            case 3:
                menu_open(screen_display);
                cursor = 0;
                push_motion(140, 50);  // over the title
                break;
            case 4:
                // This motion plays the part of the one sent for a resting pointer. Its place, y
                // 275, lies on the fifth row, so a loop that took it for a real move would select
                // that row.
                if (c.motion_first)
                    push_motion(140, 275);
                c.change();
                if (!c.motion_first)
                    push_motion(140, 275);
                break;
            case 5:
                cursors.push_back(cursor);
                // One pixel further with the window unchanged is a real move, and it must select
                // the row under it.
                push_motion(141, 276);
                break;
            case 6:
                cursors.push_back(cursor);
                fe.quit = 1;
                break;
            }
        };
        ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
        // First 0, the row set at the start, as the window's change selected nothing; then 4, the
        // fifth row counted from 0.
        EXPECT_EQ(cursors, (std::vector<int>{0, 4}));
        settings_clear(&fe.store);
    }
}

TEST_F(MainLoop, QuitDuringAGameAutosavesOnlyWhenAskedAndSupported)
{
    for (const int autosave : {1, 0}) {
        host = fake_host{};
        host.on_pass = [&] {
            if (host.pass == 1)
                fe.settings.autosave_exit = autosave;
            if (host.pass == 3)
                push_type(SDL_QUIT);
        };
        ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
        EXPECT_FALSE(fe.running);
        // The log line is looked for up to the dash in the folder's name; the file itself is
        // checked below with the full name.
        EXPECT_EQ(host_logged("autosaved to " + data_file("states/test_a-")), autosave == 1) << autosave;
        if (autosave) {
            char folder[32];
            // The fingerprint is written as eight hexadecimal digits, so the name takes 14 + 8
            // characters and a terminating zero, 23 of the 32 bytes.
            std::snprintf(folder, sizeof folder, "states/test_a-%08X", test_adapter_fingerprint("test_a"));
            EXPECT_TRUE(std::filesystem::is_regular_file(data_file(std::string(folder) + "/autosave.fest")));
        }
        EXPECT_TRUE(host_logged("exit: "));
        settings_clear(&fe.store);
    }
}

// The window closed while the autosave cannot be written (a file stands
// where the game's states folder goes): the game goes on, under the menu as
// it stood or over the pause screen, paused or not as it was, and the
// question names the file and the reason. Yes quits without saving; No goes
// back to the game, and a close once the room is made saves and quits.
TEST_F(MainLoop, WindowCloseWhoseAutosaveFailsKeepsTheGameUntilThePlayerSays)
{
    // Each case gives the state at the close, the answer, and the screens that must lie below the
    // question. When the menu was closed, the pause screen is put under it.
    struct case_ {
        const char* name;
        bool paused;
        std::vector<int32_t> menu;  // shown at the close
        bool leave;
        std::vector<int32_t> under;  // the question's screens below it
    } const cases[] = {
        {"playing, leave", false, {}, true, {screen_pause}},
        {"playing, go back", false, {}, false, {screen_pause}},
        {"paused, go back", true, {}, false, {screen_pause}},
        {"in the display settings, leave", false, {screen_pause, screen_display}, true, {screen_pause, screen_display}},
        {"over the exit question, go back", false, {screen_pause, screen_confirm}, false, {screen_pause}},
    };
    char folder_name[32];
    std::snprintf(folder_name, sizeof folder_name, "states/test_a-%08X", test_adapter_fingerprint("test_a"));
    const std::string folder = data_file(folder_name), autosave = folder + "/autosave.fest";
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave a plain file or a finished autosave here; either would decide the
        // outcome of the next one.
        std::filesystem::remove_all(data_file("states"));
        host = fake_host{};
        uint64_t frames_at_answer = 0;
        host.on_pass = [&] {
            switch (host.pass) {
            case 2:
                fe.settings.autosave_exit = 1;
                std::filesystem::remove_all(folder);  // made at the start
                // With a plain file in the folder's place, a path that goes through it fails with
                // ENOTDIR, whose text, "Not a directory", is looked for below.
                write_text(folder, "in the way");
                break;
            case 4:
                fe.paused = c.paused;
                // Rebuilds the menu as a player would have reached it: the first screen opens the
                // menu, later ones are pushed on top, and the confirmation goes through
                // ui_confirm_open because it needs an action and a text.
                for (const int32_t id : c.menu) {
                    if (!fe.menu_active)
                        menu_open(id);
                    else if (id == screen_confirm)
                        ui_confirm_open(CONFIRM_EXIT, 0, "Exit to the desktop? The game will be autosaved.");
                    else
                        menu_push(id);
                }
                push_type(SDL_QUIT);
                break;
            case 5: {
                EXPECT_EQ(fe.running, 1);
                EXPECT_EQ(fe.paused, c.paused);
                EXPECT_TRUE(fe.menu_active);
                // The new question is expected once on top. In the last case the exit question was
                // already open; it is replaced and not left below, so its list holds only the
                // pause screen.
                std::vector<int32_t> asking = c.under;
                asking.push_back(screen_confirm);
                EXPECT_EQ(std::vector<int32_t>(fe.menu.ids, fe.menu.ids + fe.menu.depth), asking);
                EXPECT_EQ(fe.confirm_action, CONFIRM_LEAVE_UNSAVED);
                EXPECT_TRUE(contains(fe.confirm_text, autosave + ": Not a directory")) << fe.confirm_text;
                // The question opens with No selected, so Return alone goes back to the game, and
                // Left has to come first to choose Yes.
                if (c.leave)
                    push_key(SDL_SCANCODE_LEFT);  // onto Yes
                push_key(SDL_SCANCODE_RETURN);
                break;
            }
            case 6:
                // Reached by the cases that go back; Yes has ended the others in pass 5. The
                // question is gone and the screens below it are as they were.
                EXPECT_EQ(fe.running, 1);
                EXPECT_EQ(std::vector<int32_t>(fe.menu.ids, fe.menu.ids + fe.menu.depth), c.under);
                fe_resume();
                // The count is taken at the moment of resuming. Six passes later it must have
                // grown if the game was playing at the close, and stand still if it was paused.
                frames_at_answer = fe.frames_played;
                break;
            case 12:
                EXPECT_EQ(fe.frames_played > frames_at_answer, !c.paused) << "the game plays on as it was";
                // The obstacle is removed before the second close, so that this autosave can make
                // its folder and the run ends without a question.
                std::filesystem::remove(folder);
                push_type(SDL_QUIT);
                break;
            }
        };
        ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
        // Leaving ends the run in the pass that answered the question, going back ends it at the
        // second close in pass 12.
        EXPECT_EQ(host.pass, c.leave ? 5 : 12);
        EXPECT_FALSE(fe.running);
        EXPECT_TRUE(host_logged("Save failed: " + autosave + ": Not a directory\n"));
        // Only the cases that went back have a file, written at their second close; Yes must leave
        // none behind.
        EXPECT_EQ(std::filesystem::is_regular_file(autosave), !c.leave);
        EXPECT_EQ(host_logged("autosaved to " + autosave), !c.leave);
        settings_clear(&fe.store);
    }
}

// A signal to end is no one at the window: the run ends all the same, with
// status 1 when the autosave it asked for failed, the reason logged (and so
// on stderr); with the autosave made it is 0.
TEST_F(MainLoop, SignalWhoseAutosaveFailsEndsTheRunWithStatusOne)
{
    char folder_name[32];
    std::snprintf(folder_name, sizeof folder_name, "states/test_a-%08X", test_adapter_fingerprint("test_a"));
    const std::string folder = data_file(folder_name), autosave = folder + "/autosave.fest";
    // The blocked run comes first and the other with the way free, so the same signal is seen to
    // give both statuses.
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "autosave fails" : "autosave made");
        std::filesystem::remove_all(data_file("states"));
        host = fake_host{};
        host.on_pass = [&] {
            if (host.pass == 2) {
                fe.settings.autosave_exit = 1;
                if (blocked) {
                    std::filesystem::remove_all(folder);  // made at the start
                    write_text(folder, "in the way");
                }
            }
            if (host.pass == 4)
                raise(SIGTERM);
        };
        // As a program starts: the test's own clean-up on SIGTERM stands aside.
        struct sigaction cleanup {};
        struct sigaction as_started {};
        as_started.sa_handler = SIG_DFL;
        // The old action is kept in cleanup and put back as soon as run returns. In between the
        // default action holds at the start, so the process outlives the SIGTERM only if the run
        // has installed a handler of its own.
        sigaction(SIGTERM, &as_started, &cleanup);
        const int status = run({"--no-menu", "--rom", rom});
        sigaction(SIGTERM, &cleanup, nullptr);
        EXPECT_EQ(status, blocked ? 1 : 0);
        // The run ends in the pass that raised the signal, even when the save failed: no question
        // is opened to wait for an answer.
        EXPECT_EQ(host.pass, 4);
        EXPECT_FALSE(fe.running);
        EXPECT_EQ(host_logged("Save failed: " + autosave + ": Not a directory\n"), blocked);
        EXPECT_EQ(host_logged("the autosave on exit failed: exit status 1\n"), blocked);
        EXPECT_EQ(std::filesystem::is_regular_file(autosave), !blocked);
        EXPECT_TRUE(host_logged("exit: "));
        settings_clear(&fe.store);
    }
}

TEST_F(MainLoop, FocusLossReleasesInputsAndPausesWhenAsked)
{
    // The same event is sent twice, with the setting off and then on, so the difference in the
    // menu comes from the setting alone.
    host.on_pass = [&] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        if (host.pass == 3) {
            fe.settings.pause_on_focus_loss = 0;
            SDL_PushEvent(&e);
        }
        if (host.pass == 4) {
            EXPECT_FALSE(fe.menu_active);
            fe.settings.pause_on_focus_loss = 1;
            SDL_PushEvent(&e);
        }
        if (host.pass == 5) {
            EXPECT_EQ(top_screen(), screen_pause);
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
}

TEST_F(MainLoop, FramesLimitEndsOnExactlyThatManyFrames)
{
    host.pass_ms = 100;  // three frames a pass: the third pass stops at the seventh
    ASSERT_EQ(run({"--no-menu", "--rom", rom, "--frames", "7"}), 0);
    EXPECT_EQ(fe.frames_played, 7u);
    EXPECT_EQ(host.pass, 3);
    EXPECT_TRUE(host_logged("exit: " + std::to_string(fe.frames_played) + " frames, 0 audio underruns, 0 drops"));
}

TEST_F(MainLoop, ProfileLineEvery120PassesEvenWithAnEmptyValue)
{
    // The variable is set but empty: its presence is what turns profiling on, not its value.
    setenv("FE_PROFILE", "", 1);
    // 125 passes reach the first line at 120 and stay short of a second at 240.
    host.quit_after = 125;
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    unsetenv("FE_PROFILE");
    const std::string text = host_log();
    const size_t first = text.find("] profile: loop ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(" ms, present ", first), std::string::npos);
    // The search starts one character past the line already found, so a hit would be a second
    // line.
    EXPECT_EQ(text.find("] profile: loop ", first + 1), std::string::npos);  // once in 125 passes
}

TEST_F(MainLoop, RewindKeyWithRewindOffEmulatesAsUsual)
{
    host.pass_ms = 17;
    host.on_pass = [&] {
        if (host.pass == 1) {
            fe.settings.rewind = 0;
            // The ring is reset after the setting is changed, so that it is set up anew with
            // rewind off. The key then stays held for the whole run.
            rewind_ring_reset();
            hold(SDL_Scancode(fe.hotkey_bindings[hotkey_rewind].key));
        }
        if (host.pass == 20)
            fe.quit = 1;
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    // Each pass of 17 ms is a little longer than a period at 60 frames a second, so nearly every
    // one of the 20 passes runs a frame; 18 leaves room for the first and the last.
    EXPECT_GE(fe.frames_played, 18u);
    EXPECT_EQ(fe.rewinding, 0);
}

}  // namespace
