// The save and load screens in the running frontend: the menu opened with
// Escape, a save into slot 3, play on, a load of slot 3 through the
// confirmation; the game's state is the saved one again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/ui/menu_system.h"
#include "host_fixture.h"

namespace {

class GameScreensHost : public frontend_host_test {
protected:
    static std::vector<uint8_t> game_state()
    {
        size_t length = 0;
        uint8_t* block = fe.adapter->save_state(&length);
        std::vector<uint8_t> bytes(block, block + length);
        std::free(block);
        return bytes;
    }
};

TEST_F(GameScreensHost, SaveToSlotThreePlayOnAndLoadItBack)
{
    // One key a pass, in this order; an empty entry waits a pass.
    const std::vector<SDL_Scancode> script = {
        SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
        SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN,    SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN,
    };
    // The pause screen keeps its cursor on Save State: one step to Load State.
    const std::vector<SDL_Scancode> load_script = {
        SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_DOWN,   SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN,
        SDL_SCANCODE_DOWN,   SDL_SCANCODE_DOWN,    SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT,   SDL_SCANCODE_RETURN,
    };
    const int start = 10, saved_at = start + int(script.size()), load_start = saved_at + 40,
              loaded_at = load_start + int(load_script.size());
    std::vector<uint8_t> saved, loaded;
    int saved_slot = 0, menu_after_save = -1, top_before_load = -1;
    uint32_t frame_saved = 0, frame_played = 0;
    host.on_pass = [&] {
        const int p = host.pass;
        if (p >= start && p < saved_at && script[size_t(p - start)] != SDL_SCANCODE_UNKNOWN)
            push_key(script[size_t(p - start)]);
        if (p == saved_at) {  // the save ran in the previous pass's menu
            saved = game_state();
            frame_saved = test_adapter_state().frame;
            saved_slot = fe.current_slot;
            menu_after_save = fe.menu_active;
        }
        if (p >= load_start && p < loaded_at && load_script[size_t(p - load_start)] != SDL_SCANCODE_UNKNOWN)
            push_key(load_script[size_t(p - load_start)]);
        if (p == load_start)
            frame_played = test_adapter_state().frame;
        if (p == loaded_at - 1)
            top_before_load = top_screen();
        if (p == loaded_at) {
            loaded = game_state();
            fe.quit = 1;
        }
    };
    ASSERT_EQ(run({"--no-menu", "--rom", rom}), 0);
    EXPECT_EQ(saved_slot, 3);
    EXPECT_EQ(menu_after_save, 0) << "saving into an empty slot resumed the game";
    EXPECT_GT(frame_played, frame_saved) << "the game played on";
    EXPECT_EQ(top_before_load, screen_confirm);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(loaded, saved);
    EXPECT_TRUE(std::filesystem::exists(data_file("states")));
}

}  // namespace
