/*
 * Describes the three ROM sets the program accepts and finds one by position or by id. Each
 * edition points to a list of files with their sizes and their places in the program, NAND and
 * sound regions, and carries the idle addresses that board_boot copies into the board. The tables
 * are constant, so returned pointers stay valid for the whole run.
 */
#include "board/editions.h"

#include <cstring>

namespace {

// Must equal BOARD_ROM_SIZE, which the board uses as the length of the program image.
constexpr uint32_t PROGRAM_SIZE = 0x400000;
constexpr uint32_t NAND_SIZE = 0x8400000;
constexpr uint32_t SOUND_HALF = 0x400000;

// The published checksums of the three sets are not known to this program:
// their files are recognised by name and checked by size.
constexpr rom_file_entry tormek_files[] = {
    {"tormek_u4", PROGRAM_SIZE, 0, rom_region_program, 0, 1, false},
    {"tormek_u2", NAND_SIZE, 0, rom_region_nand, 0, 0, false},
    {"u23", SOUND_HALF, 0, rom_region_sound, 0, 1, false},
    {"u24", SOUND_HALF, 0, rom_region_sound, SOUND_HALF, 1, false},
    {nullptr, 0, 0, 0, 0, 0, false},
};

// The entry with a null name ends the list, as no length is stored. The second sound file lands at
// SOUND_HALF, right behind the first.
constexpr rom_file_entry tormek10_files[] = {
    {"tormek10_u4", PROGRAM_SIZE, 0, rom_region_program, 0, 1, false},
    {"tormek10_u2", NAND_SIZE, 0, rom_region_nand, 0, 0, false},
    {"u23", SOUND_HALF, 0, rom_region_sound, 0, 1, false},
    {"u24", SOUND_HALF, 0, rom_region_sound, SOUND_HALF, 1, false},
    {nullptr, 0, 0, 0, 0, 0, false},
};

constexpr rom_file_entry qemvo_files[] = {
    {"u4", PROGRAM_SIZE, 0, rom_region_program, 0, 1, false},
    {"u2", NAND_SIZE, 0, rom_region_nand, 0, 0, false},
    {"u23", SOUND_HALF, 0, rom_region_sound, 0, 1, false},
    {"u24", SOUND_HALF, 0, rom_region_sound, SOUND_HALF, 1, false},
    {nullptr, 0, 0, 0, 0, 0, false},
};

// An entry's first number must match its position, since edition_by_index goes by position. 0x2310
// is an offset from the start of main RAM, while 0x0C1D1346 is a full address.
constexpr edition_info editions[] = {
    {0, "tormek", "tormek", "Velantrosque Ver 1.5", "Korvastrel Velantrosque Ver 1.5 (MASTER VER 1.5)", "tormek.zip",
     tormek_files, 0x2310, 0x0C1D1346, -1},
    {1, "tormek10", "tormek10", "Velantrosque Ver 1.0", "Korvastrel Velantrosque Ver 1.0 (MASTER VER)", "tormek10.zip",
     tormek10_files, 0x2310, 0x0C1D1346, 0},
    {2, "qemvo", "qemvo", "Velantrosque Vask Ormine", "Korvastrel Velantrosque Vask Ormine (VASK ORMINE)", "qemvo.zip",
     qemvo_files, 0x2310, 0x0C1D1346, -1},
};

// The 3 must follow the number of entries in editions. The two sound files together make a region
// of 0x800000 bytes.
constexpr edition_catalog builtin = {editions, 3, {PROGRAM_SIZE, NAND_SIZE, 2 * SOUND_HALF}};

}  // namespace

const edition_catalog& builtin_editions() { return builtin; }

// Precondition: index is 0 to 2, as it is used directly.
const edition_info* edition_by_index(int32_t index) { return &editions[index]; }

// The match is exact and case-sensitive; a null or unknown id gives null.
const edition_info* edition_by_id(const char* id)
{
    if (!id)
        return nullptr;
    for (const edition_info& e : editions)
        if (std::strcmp(e.id, id) == 0)
            return &e;
    return nullptr;
}
