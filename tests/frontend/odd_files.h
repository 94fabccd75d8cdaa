// Files no reader of the frontend should take, for tables of cases: each
// with the reason a refusal before reading gives (none for those refused by
// their contents).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

enum class odd_file { folder, fifo, link_to_zero, oversized, wrong_magic, short_file };

struct odd_case {
    odd_file kind;
    const char* name;
    const char* reason;  // the start of the refusal, for the kinds refused before reading
};

inline constexpr odd_case odd_cases[] = {
    {odd_file::folder, "folder", "it is a folder"},
    {odd_file::fifo, "FIFO", "it is not a regular file"},
    {odd_file::link_to_zero, "link to /dev/zero", "it is not a regular file"},
    {odd_file::oversized, "sparse file one byte too large", "it is too large ("},
    {odd_file::wrong_magic, "wrong magic", nullptr},
    {odd_file::short_file, "short file", nullptr},
};

// Puts the odd file at path, removing whatever stood there; the oversized one
// is a sparse file of limit + 1 bytes.
inline void place_odd_file(odd_file kind, const std::string& path, uint64_t limit)
{
    std::filesystem::remove_all(path);
    switch (kind) {
    case odd_file::folder: std::filesystem::create_directories(path + "/inside"); break;
    case odd_file::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case odd_file::link_to_zero: std::filesystem::create_symlink("/dev/zero", path); break;
    case odd_file::oversized:
        std::ofstream(path, std::ios::binary) << "FESTATE1";
        ASSERT_EQ(truncate(path.c_str(), off_t(limit + 1)), 0);
        break;
    case odd_file::wrong_magic: std::ofstream(path, std::ios::binary) << std::string(520, 'x'); break;
    case odd_file::short_file: std::ofstream(path, std::ios::binary) << "FES"; break;
    }
}
