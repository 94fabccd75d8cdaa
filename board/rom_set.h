// Checking a ROM set against an edition's file list and loading it into the
// board's ROM images. The forms that take an edition_catalog work on any
// table; the others use the game's own.
#pragma once

#include "board/editions.h"
#include "board/rom_source.h"
#include "core/shared_memory.h"

#include <memory>
#include <string>
#include <vector>

struct rom_images {
    int32_t edition = 0;
    // The program region in the bus-word layout (core/bus_word.h).
    std::vector<uint64_t> program;
    shared_memory nand;          // the NAND image, unswapped; the flash works on a view of it
    std::vector<uint8_t> sound;  // the sound ROM
    uint32_t fingerprint = 0;    // CRC-32 of the program file as stored in the set
};

using rom_source_list = std::vector<std::unique_ptr<rom_source>>;

// The set at path first; then, for an edition with a parent, the parent's
// archive and then its folder beside it (each unless it is the path itself,
// and whether or not it opens).
rom_source_list build_rom_source_list(const edition_catalog& catalog, const edition_info& edition, const char* path);

struct rom_entry_match {
    rom_source* source = nullptr;
    rom_source_entry* entry = nullptr;
};

// In the first source: by name (ASCII case ignored), else by size and CRC-32
// when the file's CRC is known. In a later source the entry is taken only when
// it is of the file's content; a same-named file of other content there is
// passed over. No match: source and entry are null.
rom_entry_match find_rom_entry(rom_source_list& sources, const rom_file_entry& file);

// True when the set at path holds every file of the edition with the right
// size (and CRC-32 where known). Otherwise false with a one-line message and,
// when detected is given, the other edition whose set the path holds. The
// message lists the missing files and those of the wrong size or CRC-32,
// and names each file that stands in the set but cannot be taken with why
// ("tormek_u4: not a regular file").
bool verify_rom_set(const edition_catalog& catalog, int32_t edition, const char* path, std::string& message,
                    const edition_info** detected);
bool verify_rom_set(int32_t edition, const char* path, std::string& message, const edition_info** detected);

// The first edition in table order whose set verifies at the path, or null.
const edition_info* detect_edition(const edition_catalog& catalog, const char* path);
const edition_info* detect_edition(const char* path);

// Verifies, then loads the set into images (each file read straight into
// its region, bytes no file covers 0xFF, swapped files byte-swapped in
// 16-bit words). On failure images are left untouched by a failed
// verification, or emptied by a failed read. The load stops at the first
// file that cannot be read and names it with why ("cannot read u23: damaged
// data"). Running out of memory or address space throws std::bad_alloc.
bool load_rom_set(const edition_catalog& catalog, int32_t edition, const char* path, rom_images& images,
                  std::string& message);
bool load_rom_set(int32_t edition, const char* path, rom_images& images, std::string& message);
