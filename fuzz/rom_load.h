// What both ROM-set targets do with a set at a path: detect its edition,
// verify and load each edition, and check what a load that succeeds gives.
#pragma once

#include <string>

#include "board/rom_set.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/rom_catalog.h"

inline void fuzz_load_rom_set(const char* path)
{
    const edition_catalog& catalog = fuzz_rom_catalog();
    (void)detect_edition(catalog, path);
    for (int32_t edition = 0; edition < catalog.count; ++edition) {
        std::string message;
        const edition_info* detected = nullptr;
        const bool verified = verify_rom_set(catalog, edition, path, message, &detected);
        rom_images images;
        const bool loaded = load_rom_set(catalog, edition, path, images, message);
        fuzz_require(!loaded || verified, "a set loads that does not verify");
        fuzz_require(loaded || !message.empty(), "a failed load gives no message");
        if (loaded) {
            fuzz_require(images.program.size() * 8 == FUZZ_ROM_PROGRAM_SIZE, "program region size");
            fuzz_require(images.nand.size() == FUZZ_ROM_NAND_SIZE, "NAND region size");
            fuzz_require(images.sound.size() == FUZZ_ROM_SOUND_SIZE, "sound region size");
        }
    }
}
