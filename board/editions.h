// The game's three editions and the ROM files of their sets, in the layout of
// the Tavu reference emulator.
#pragma once

#include <cstdint>

enum rom_region : int32_t {
    rom_region_program = 0,
    rom_region_nand = 1,
    rom_region_sound = 2,
    rom_region_count = 3,
};

struct rom_file_entry {
    const char* name;  // null ends a list
    uint32_t size;     // exact size in bytes
    uint32_t crc32;    // published CRC-32 of the file, when crc_known
    int32_t region;    // rom_region
    uint32_t offset;   // byte offset inside the region
    uint8_t swap16;    // 1: the bytes of each 16-bit word are exchanged on loading
    // false: the checksum is not known; the file is found by name only and is
    // good when its size is right.
    bool crc_known;
};

struct edition_info {
    int32_t index;  // place in its table
    const char* id;
    const char* set_name;
    const char* title;            // short title
    const char* long_title;       // the About text
    const char* archive;          // file name of the set's zip archive
    const rom_file_entry* files;  // loading order
    uint32_t idle_offset;         // RAM offset of the idle-loop word
    uint32_t idle_pc;             // address of the idle loop
    // Index of the edition whose archive or folder beside this set lends the
    // files this set lacks; -1 for none.
    int32_t parent;
};

// A table of editions with the sizes of the regions their files fill.
struct edition_catalog {
    const edition_info* editions;
    int32_t count;
    uint32_t region_size[rom_region_count];
};

// The game's own table: "tormek" (Ver 1.5), "tormek10" (Ver 1.0, borrowing
// from the Ver 1.5 set) and "qemvo" (Vask Ormine).
const edition_catalog& builtin_editions();

// Entry of the built-in table; index 0 to 2 (not tested).
const edition_info* edition_by_index(int32_t index);
// Exact, case-sensitive match on the id; null for a null or unknown id.
const edition_info* edition_by_id(const char* id);
