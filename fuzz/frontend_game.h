// The frontend's fuzz targets host the frontend tests' game: its first
// edition as the working adapter, its ROM loaded, as while a game runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "frontend/base/frontend_state.h"
#include "tests/frontend/test_adapter.h"
#include "tests/scratch_paths.h"

inline void fuzz_host_test_game()
{
    static const bool hosted = [] {
        test_adapter_config config;
        config.width = config.height = 8;  // small thumbnails in the seeds
        test_adapter_configure(config);
        fe.set = test_adapter_set();
        fe.working_adapter = fe.set->adapters[0];
        fe.adapter = &fe.working_adapter;
        const std::string rom = "/tmp/rq7k-fuzz-" + std::to_string(getpid()) + "-game.rom";
        scratch_path_add(rom.c_str());
        char message[512];
        const bool loaded =
            test_adapter_write_rom(rom, fe.adapter->id) && fe.adapter->load_rom(rom.c_str(), message, sizeof message);
        std::remove(rom.c_str());
        fe.rom_loaded = loaded;
        return loaded;
    }();
    (void)hosted;
}
