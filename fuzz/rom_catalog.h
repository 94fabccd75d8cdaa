// A small edition table for the ROM-set targets and their seeds: "alpha"
// (checksums unknown: files found by name and size) and "beta" (a known
// checksum, and alpha's NAND file borrowed from alpha's set beside it).
#pragma once

#include <cstdint>
#include <vector>

#include "board/editions.h"

inline constexpr uint32_t FUZZ_ROM_PROGRAM_SIZE = 0x100;
inline constexpr uint32_t FUZZ_ROM_NAND_SIZE = 0x80;
inline constexpr uint32_t FUZZ_ROM_SOUND_SIZE = 0x40;

// The bytes of beta's program file, whose checksum the table knows.
inline std::vector<uint8_t> fuzz_rom_beta_program()
{
    std::vector<uint8_t> bytes(FUZZ_ROM_PROGRAM_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + 5);
    return bytes;
}

inline constexpr uint32_t FUZZ_ROM_BETA_PROGRAM_CRC = 0xF211C368;

inline const edition_catalog& fuzz_rom_catalog()
{
    static const rom_file_entry alpha[] = {{"a_u4", FUZZ_ROM_PROGRAM_SIZE, 0, rom_region_program, 0, 1, false},
                                           {"a_u2", FUZZ_ROM_NAND_SIZE, 0, rom_region_nand, 0, 0, false},
                                           {"a_u23", FUZZ_ROM_SOUND_SIZE, 0, rom_region_sound, 0, 1, false},
                                           {}};
    static const rom_file_entry beta[] = {
        {"b_u4", FUZZ_ROM_PROGRAM_SIZE, FUZZ_ROM_BETA_PROGRAM_CRC, rom_region_program, 0, 1, true},
        {"a_u2", FUZZ_ROM_NAND_SIZE, 0, rom_region_nand, 0, 0, false},
        {"b_u23", FUZZ_ROM_SOUND_SIZE / 2, 0, rom_region_sound, FUZZ_ROM_SOUND_SIZE / 2, 1, false},
        {}};
    static const edition_info editions[] = {
        {0, "alpha", "alpha", "Alpha", "Alpha", "alpha.zip", alpha, 0, 0, -1},
        {1, "beta", "beta", "Beta", "Beta", "beta.zip", beta, 0, 0, 0},
    };
    static const edition_catalog catalog{editions, 2, {FUZZ_ROM_PROGRAM_SIZE, FUZZ_ROM_NAND_SIZE, FUZZ_ROM_SOUND_SIZE}};
    return catalog;
}
