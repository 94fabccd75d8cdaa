// The game screens' tests' shared set-up: the data folder in the temporary
// folder, the test set's first edition as the working adapter with a
// picture, and helpers to load and start its ROM, show a menu stack and read
// rows and pixels back.
#pragma once

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/audio/audio_output.h"
#include "frontend/game/game_life.h"
#include "frontend/screens/game_screens.h"
#include "frontend/files/input_movie.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/screens/rom_browser.h"
#include "frontend/files/save_slots.h"
#include "frontend/host/window_size.h"
#include "frontend/ui/ui_draw.h"
#include "menu_fixture.h"

class GameScreens : public menu_test {
protected:
    void SetUp() override
    {
        menu_test::SetUp();
        std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", at("settings.ini").c_str());
        std::snprintf(fe.states_dir, sizeof fe.states_dir, "%s", at("states").c_str());
        std::snprintf(fe.nvram_dir, sizeof fe.nvram_dir, "%s", at("nvram").c_str());
        std::snprintf(fe.movies_dir, sizeof fe.movies_dir, "%s", at("movies").c_str());
        fe.feature_enabled[feature_save_states] = 1;
        fe.current_slot = 1;
        fe.perf_freq = 1'000'000;
        settings_reset_all();
        use_edition(0);
    }
    void TearDown() override
    {
        movie_stop();
        slot_info_clear();
        rom_browser_free();
        if (fe.audio_device)
            audio_close();
        if (fe.window)
            SDL_DestroyWindow(fe.window);
        fe.window = nullptr;
        fe.frame_xrgb = nullptr;
        fe.frame_graded = nullptr;
        fe.sample_buffer = nullptr;
        menu_test::TearDown();
    }

    void use_edition(int32_t index)
    {
        fe.edition = index;
        fe.working_adapter = test_adapter_editions()[index];
        fe.adapter = &fe.working_adapter;
        picture.assign(size_t(fe.adapter->width) * size_t(fe.adapter->height), 0x123456);
        fe.frame_xrgb = picture.data();
        graded.assign(picture.size(), 0);
        fe.frame_graded = graded.data();
        samples.assign(2 * 4096, 0);
        fe.sample_buffer = samples.data();
    }
    void host_editions(const adapter_set* set = test_adapter_set())
    {
        fe.set = set;
        fe.working_adapter = set->adapters[fe.edition];
    }
    std::string write_rom(const char* id = "test_a")
    {
        const std::string rom = at(std::string(id) + ".rom");
        EXPECT_TRUE(test_adapter_write_rom(rom, id));
        return rom;
    }
    void load_rom() { ASSERT_TRUE(rom_load(write_rom().c_str())); }
    void start_game()
    {
        load_rom();
        fe_start_game();
    }
    void show(const std::vector<int32_t>& ids)
    {
        fe.menu_active = 1;
        fe.menu.depth = 0;
        for (int32_t id : ids)
            fe.menu.ids[fe.menu.depth++] = id;
    }
    std::vector<int32_t> stack() const { return {fe.menu.ids, fe.menu.ids + fe.menu.depth}; }
    static bool called(const std::string& name)
    {
        for (const std::string& c : test_adapter_calls())
            if (c.rfind(name, 0) == 0)
                return true;
        return false;
    }
    // "label = value" per row; a grey row ends in " (grey)".
    static std::vector<std::string> words(const menu_rows& rows)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < rows.count; i++) {
            const menu_row& r = rows.row[i];
            std::string s = r.label;
            if (r.has_value)
                s += std::string(" = ") + r.value;
            if (!r.enabled)
                s += " (grey)";
            out.push_back(s);
        }
        return out;
    }
    static std::vector<std::string> descriptions(const menu_rows& rows)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < rows.count; i++)
            out.push_back(rows.row[i].description);
        return out;
    }
    // Moves the pointer onto (x, y) so that the move counts in the next pass.
    void point_at(int x, int y)
    {
        push_motion(x + 1, y + 1);
        pass();
        push_motion(x, y);
    }
    // Colour word (0xAABBGGRR) as the surface's ARGB word.
    static uint32_t argb(uint32_t word) { return (word & 0xFF00FF00) | (word & 0xFF) << 16 | (word >> 16 & 0xFF); }

    // The item at index gets the cursor, scrolled into the list's 11 rows.
    static void select(int32_t screen, int32_t index)
    {
        fe.menu.cursor[screen] = index;
        fe.menu.scroll[screen] = index > 10 ? index - 10 : 0;
    }
    // Pixels near a colour word inside a rectangle.
    int count_near(uint32_t word, int x0, int y0, int w, int h, int tolerance = 24)
    {
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                n += near(pixel(x, y), argb(word), tolerance);
        return n;
    }

    std::vector<uint32_t> picture, graded;
    std::vector<int16_t> samples;
};
