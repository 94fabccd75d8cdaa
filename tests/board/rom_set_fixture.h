// A synthetic three-edition table with small regions, its files' contents,
// and helpers that lay sets out as folders or zip archives in a temporary
// folder.
#pragma once

#include "board/rom_set.h"
#include "tests/temp_folder.h"
#include "zip_writer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

// Editions: "alpha" (known CRCs), "beta" (known CRCs, sound files shared with
// alpha and borrowed from alpha's set beside it), "gamma" (CRCs unknown, a
// NAND file that fills half its region).
class RomSet : public temp_folder_test {
protected:
    // Region sizes. The sound region is filled by two files of 0x800 bytes each, the second at
    // offset 0x800.
    static constexpr uint32_t PROGRAM_SIZE = 0x1000;
    static constexpr uint32_t NAND_SIZE = 0x2000;
    static constexpr uint32_t SOUND_SIZE = 0x1000;

    void SetUp() override
    {
        temp_folder_test::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it must be
        // checked here before going on.
        if (HasFatalFailure())
            return;

        // Alpha and beta get the same sound bytes, hence the same CRCs, which is what lets one
        // set's files serve the other.
        const bytes u23 = pattern_bytes(3, SOUND_SIZE / 2), u24 = pattern_bytes(4, SOUND_SIZE / 2);
        content[0] = {{"alpha_u4", pattern_bytes(1, PROGRAM_SIZE)},
                      {"alpha_u2", pattern_bytes(2, NAND_SIZE)},
                      {"u23", u23},
                      {"u24", u24}};
        content[1] = {{"beta_u4", pattern_bytes(5, PROGRAM_SIZE)},
                      {"beta_u2", pattern_bytes(6, NAND_SIZE)},
                      {"u23", u23},
                      {"u24", u24}};
        content[2] = {{"u4", pattern_bytes(7, PROGRAM_SIZE)},
                      {"u2", pattern_bytes(8, NAND_SIZE / 2)},
                      {"u23", pattern_bytes(9, SOUND_SIZE / 2)},
                      {"u24", pattern_bytes(10, SOUND_SIZE / 2)}};
        // The order is fixed: program, NAND, then the two sound files. The entries below pick
        // region and offset by this position.
        const char* names[3][4] = {
            {"alpha_u4", "alpha_u2", "u23", "u24"}, {"beta_u4", "beta_u2", "u23", "u24"}, {"u4", "u2", "u23", "u24"}};
        for (int e = 0; e < 3; ++e) {
            // Gamma's entries carry a CRC of 0 together with crc_known false, so the 0 is not a
            // checksum to compare with.
            const bool crc_known = e != 2;
            auto entry = [&](const char* name, int32_t region, uint32_t offset, uint8_t swap) {
                const bytes& data = content[e].at(name);
                return rom_file_entry{
                    name, uint32_t(data.size()), crc_known ? crc_of(data) : 0, region, offset, swap, crc_known};
            };
            // The empty last entry ends the list, since an edition gets a pointer to its entries
            // and no count.
            files[e] = {entry(names[e][0], rom_region_program, 0, 1),
                        entry(names[e][1], rom_region_nand, 0, 0),
                        entry(names[e][2], rom_region_sound, 0, 1),
                        entry(names[e][3], rom_region_sound, SOUND_SIZE / 2, 1),
                        {}};
        }
        // The editions point into the files vectors, so a test must not grow these afterwards. The
        // last value is 0, alpha's index, for beta and -1 for the two that borrow from no other
        // set.
        editions[0] = {0, "alpha", "alpha", "Alpha", "Alpha long", "alpha.zip", files[0].data(), 0, 0, -1};
        editions[1] = {1, "beta", "beta", "Beta", "Beta long", "beta.zip", files[1].data(), 0, 0, 0};
        editions[2] = {2, "gamma", "gamma", "Gamma", "Gamma long", "gamma.zip", files[2].data(), 0, 0, -1};
        catalog = {editions, 3, {PROGRAM_SIZE, NAND_SIZE, SOUND_SIZE}};
    }

    // A xorshift generator: the same seed and size give the same bytes in every run. Its start
    // value must not be 0, from which it would produce zeros alone; seed 1 starts at
    // 2,654,435,762.
    static bytes pattern_bytes(uint32_t seed, size_t size)
    {
        bytes out(size);
        uint32_t x = seed * 2654435761u + 1;
        for (uint8_t& b : out) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
        return out;
    }

    static void write_file(const std::string& path, const bytes& data)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // return. An existing file is replaced.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }

    // Adds to a folder that already exists; files in it under other names stay.
    std::string write_folder(const std::string& name, const std::map<std::string, bytes>& set) const
    {
        const std::string dir = at(name);
        std::filesystem::create_directories(dir);
        for (const auto& [file, data] : set)
            write_file(dir + "/" + file, data);
        return dir;
    }

    // The members follow the map's order, sorted by name, and deflate applies to all of them
    // alike.
    std::string write_zip(const std::string& name, const std::map<std::string, bytes>& set, bool deflate = true) const
    {
        std::vector<zip_member> members;
        for (const auto& [file, data] : set)
            members.push_back({file, data, deflate, {}, {}, {}});
        const std::string path = at(name);
        write_file(path, make_zip(members));
        return path;
    }

    // The index is the edition's number, the same in files and editions.
    std::map<std::string, bytes> content[3];  // each edition's files by their names in the set
    std::vector<rom_file_entry> files[3];
    edition_info editions[3];
    edition_catalog catalog{};
};
