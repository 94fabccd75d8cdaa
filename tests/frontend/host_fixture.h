// The frontend run whole, in this process, against the test game: SDL's
// dummy video and disk audio drivers, the data folder under the temporary
// folder, and a fake host behind the frontend's seams (a clock that moves
// only when told or slept on, a keyboard array, display modes and the audio
// rate the device grants). A hook runs at the start of every pass of the
// main loop, where a test pushes events, presses keys and looks at the state.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/host/data_folder.h"
#include "frontend/host/host_seams.h"
#include "frontend_fixture.h"

struct fake_host {
    uint64_t now_us = 1'000'000;
    double pass_ms = 10.0;  // the clock's advance at the start of every pass
    int refresh_hz = 60;    // the window's display mode
    int desktop_w = 1920, desktop_h = 1080;
    int grant_rate = 0;  // not 0: the audio device grants this rate
    uint8_t keys[512] = {};
    int pass = 0;           // passes begun
    int quit_after = 2000;  // passes, as a safety net for a test that hangs
    std::function<void()> on_pass;
};

inline fake_host host;

class frontend_host_test : public frontend_test {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        host = fake_host{};
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", at("audio.raw").c_str(), 1);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        unsetenv("APPIMAGE");
        saved = fe_seams;
        fe_seams.counter = [] { return host.now_us; };
        fe_seams.counter_frequency = [] { return uint64_t(1'000'000); };
        fe_seams.delay = [](uint32_t ms) { host.now_us += uint64_t(ms) * 1000; };
        fe_seams.keyboard_state = [] { return static_cast<const uint8_t*>(host.keys); };
        fe_seams.desktop_mode = [](int, SDL_DisplayMode* m) {
            *m = SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, host.desktop_w, host.desktop_h, host.refresh_hz, nullptr};
            return 0;
        };
        fe_seams.current_mode = [](int, SDL_DisplayMode* m) {
            *m = SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, host.desktop_w, host.desktop_h, host.refresh_hz, nullptr};
            return host.refresh_hz > 0 ? 0 : -1;
        };
        fe_seams.adjust_audio_spec = [](SDL_AudioSpec* s) {
            if (host.grant_rate)
                s->freq = host.grant_rate;
        };
        fe_seams.pass_hook = [] {
            host.now_us += uint64_t(host.pass_ms * 1000.0);
            host.pass++;
            if (host.on_pass)
                host.on_pass();
            if (host.pass >= host.quit_after)
                fe.quit = 1;
        };
        char name[APP_NAME_CAPACITY];
        fe_app_name(test_adapter_set()->title, name);
        data = root + "/Quillbarrow/" + name;  // the preference folder, without its closing "/"
        rom = at("game_a.rom");
        ASSERT_TRUE(test_adapter_write_rom(rom, "test_a"));
    }
    void TearDown() override
    {
        fe_seams = saved;
        frontend_test::TearDown();
    }

    // Runs the frontend with these arguments; the exit code.
    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "fe_test_host");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return run_frontend_editions(test_adapter_set(), int(argv.size()), argv.data());
    }

    // A scancode pressed or released, as the keyboard state shows it.
    static void hold(SDL_Scancode key, bool down = true) { host.keys[key] = down; }
    // A key-down event in the queue.
    static void push_key(SDL_Scancode key, bool repeat = false, Uint16 mod = 0)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    // A mouse motion event in the queue, at x, y in the window.
    static void push_motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void push_type(Uint32 type)
    {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }

    std::string data_file(const std::string& name) const { return data + "/" + name; }
    std::string host_log() const { return read_text(data_file("frontend.log")); }
    bool host_logged(const std::string& text) const { return host_log().find(text) != std::string::npos; }
    int top_screen() const { return fe.menu.depth ? fe.menu.ids[fe.menu.depth - 1] : -1; }
    // The calls of the log that start with prefix, in order.
    static std::vector<std::string> calls_starting(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : test_adapter_calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    fe_host_seams saved;
    std::string data, rom;
};
