// Shared set-up of the persistence tests (slots, rewind, movies, NVRAM): the
// test set's first edition as the working adapter with its ROM loaded and
// started, the data folder's states, movies and nvram folders in the
// temporary folder, the picture and sample buffers, and the game's frame
// step with the keys of an input word held.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/game/game_life.h"
#include "frontend/host/host_seams.h"
#include "frontend/files/input_movie.h"
#include "frontend/files/nvram_files.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/files/save_slots.h"
#include "frontend_fixture.h"
#include "odd_files.h"
#include "frontend/files/movie_play.h"

class persist_test : public frontend_test {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        kept_seams = fe_seams;
        fe_seams.keyboard_state = [] { return static_cast<const uint8_t*>(held_keys); };
        configure({});
    }
    void TearDown() override
    {
        movie_stop();
        rewind_ring_free();
        slot_info_clear();
        fe.frame_xrgb = nullptr;
        fe.frame_graded = nullptr;
        fe.sample_buffer = nullptr;
        fe_seams = kept_seams;
        frontend_test::TearDown();
    }

    // Configures the test set again, hosts edition 0 and loads its ROM.
    void configure(const test_adapter_config& config)
    {
        test_adapter_configure(config);
        fe.set = test_adapter_set();
        take_edition(0);
        std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", at("settings.ini").c_str());
        std::snprintf(fe.states_dir, sizeof fe.states_dir, "%s", at("states").c_str());
        std::snprintf(fe.movies_dir, sizeof fe.movies_dir, "%s", at("movies").c_str());
        std::snprintf(fe.nvram_dir, sizeof fe.nvram_dir, "%s", at("nvram").c_str());
        std::filesystem::create_directories(at("movies"));
        fe.settings.rewind_mb = 64;
        fe.perf_freq = 1000;
        samples.assign(2 * size_t(fe.adapter->max_samples), 0);
        fe.sample_buffer = samples.data();
        settings_reset_bindings();
        load_and_start();
    }
    void take_edition(int32_t index)
    {
        fe.edition = index;
        fe.working_adapter = fe.set->adapters[index];
        fe.adapter = &fe.working_adapter;
        picture.assign(size_t(fe.adapter->width) * size_t(fe.adapter->height), 0);
        graded.assign(picture.size(), 0);
        fe.frame_xrgb = picture.data();
        fe.frame_graded = graded.data();
    }
    void load_and_start()
    {
        const std::string rom = at(std::string(fe.adapter->id) + ".rom");
        ASSERT_TRUE(test_adapter_write_rom(rom, fe.adapter->id));
        char message[512];
        ASSERT_TRUE(fe.adapter->load_rom(rom.c_str(), message, sizeof message));
        fe.rom_loaded = 1;
        nvram_file_restore();
        fe.adapter->reset();
        fe.running = 1;
        fe.frames_played = 0;
        rewind_ring_reset();
    }

    // One frame step of the game with the keys of the inputs in the word held.
    void step(uint32_t input = 0)
    {
        std::memset(held_keys, 0, sizeof held_keys);
        for (int32_t i = 0; i < fe.adapter->input_count; i++)
            if (input & fe.adapter->inputs[i].bit)
                held_keys[fe.adapter->inputs[i].key] = 1;
        fe_frame_step();
    }
    void steps(int n, uint32_t input = 0)
    {
        for (int i = 0; i < n; i++)
            step(input);
    }

    // The game's state as its save_state payload.
    std::vector<uint8_t> game_state() const
    {
        size_t length = 0;
        uint8_t* block = fe.adapter->save_state(&length);
        std::vector<uint8_t> bytes(block, block + length);
        std::free(block);
        return bytes;
    }

    std::string slot_file(int32_t slot) const
    {
        char path[PATH_CAPACITY];
        EXPECT_TRUE(slot_path(slot, path));
        return path;
    }
    static std::vector<uint8_t> read_bytes(const std::string& path)
    {
        const std::string text = read_text(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    static void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        write_text(path, std::string(bytes.begin(), bytes.end()));
    }
    std::string toast() const { return fe.toast_text; }

    std::vector<uint32_t> picture, graded;
    std::vector<int16_t> samples;
    fe_host_seams kept_seams;
    static inline uint8_t held_keys[512];
};
