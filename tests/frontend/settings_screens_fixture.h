// The settings screens' tests' shared set-up: items read back through the
// widgets' watch hook, playback devices to list, keys, and a table runner
// for a screen's steps.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/audio/audio_output.h"
#include "frontend/files/input_movie.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/app/main_loop.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/screens/settings_screens.h"
#include "frontend/host/video_output.h"
#include "frontend/screens/game_screens.h"
#include "frontend/ui/font_atlas.h"
#include "menu_fixture.h"
#include "frontend/host/window_mode.h"

struct shown_item {
    std::string label;
    std::string value;  // "<none>" when the item has no value
    bool enabled;
};

inline std::vector<shown_item> shown;

inline void watch_item(const char* label, const char* value, int32_t enabled)
{
    shown.push_back({label ? label : "", value ? value : "<none>", enabled != 0});
}

// Playback devices the audio screen lists.
inline std::vector<const char*> devices;
inline int device_count() { return int(devices.size()); }
inline const char* device_name(int index)
{
    return index >= 0 && index < int(devices.size()) ? devices[size_t(index)] : nullptr;
}

constexpr int KEY_ENTER = SDL_SCANCODE_RETURN;
constexpr int KEY_LEFT = SDL_SCANCODE_LEFT;
constexpr int KEY_RIGHT = SDL_SCANCODE_RIGHT;
constexpr int KEY_TAB = SDL_SCANCODE_TAB;
constexpr int KEY_DELETE = SDL_SCANCODE_DELETE;
constexpr int KEY_ESCAPE = SDL_SCANCODE_ESCAPE;

// One step of a screen's table: a field set first, a key on an item, the
// field and the value shown afterwards.
struct step_case {
    const char* item;
    std::function<void(fe_settings&)> before;
    int key;
    int32_t fe_settings::*field;
    int32_t expected;
    const char* shown_after;  // null: not checked
};

class SettingsScreens : public menu_test {
protected:
    void SetUp() override
    {
        menu_test::SetUp();
        fe.working_adapter.rotation = 3;  // the game's own: turned three quarters
        use_data_folder();
        settings_reset_defaults();
        settings_reset_bindings();
        for (int32_t& f : fe.feature_enabled)
            f = 1;
        shown.clear();
        devices.clear();
        fe_seams.audio_device_count = device_count;
        fe_seams.audio_device_name = device_name;
        menu_item_watch = watch_item;
    }
    void TearDown() override
    {
        menu_item_watch = nullptr;
        movie_stop();
        rewind_ring_free();
        audio_close();
        menu_test::TearDown();
    }

    void open_screen(int32_t screen)
    {
        fe.menu_active = 1;
        fe.menu.depth = 0;
        menu_push(screen);
        frame();
    }
    // One pass; shown holds the items of the frame.
    void frame()
    {
        shown.clear();
        pass();
    }
    int index_of(const std::string& label) const
    {
        for (size_t i = 0; i < shown.size(); i++)
            if (shown[i].label == label)
                return int(i);
        return -1;
    }
    const shown_item& item(const std::string& label) const
    {
        static const shown_item missing{"<missing>", "<missing>", false};
        const int i = index_of(label);
        return i < 0 ? missing : shown[size_t(i)];
    }
    // Selects the item on the top screen, presses the key and runs a pass.
    void press(const std::string& label, int scancode)
    {
        const int i = index_of(label);
        ASSERT_GE(i, 0) << label;
        fe.menu.cursor[menu_top()] = i;
        frame();  // scrolled into view
        push_key(scancode);
        frame();
    }
    std::string value_of(const std::string& label) const { return item(label).value; }
    void run_steps(int32_t screen, const std::vector<step_case>& cases)
    {
        for (const step_case& c : cases) {
            SCOPED_TRACE(std::string(c.item) + " key " + std::to_string(c.key));
            settings_reset_defaults();
            c.before(fe.settings);
            open_screen(screen);
            press(c.item, c.key);
            EXPECT_EQ(fe.settings.*c.field, c.expected);
            if (c.shown_after) {
                frame();
                EXPECT_EQ(value_of(c.item), c.shown_after);
            }
        }
    }
};
