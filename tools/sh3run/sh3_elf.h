// Static big-endian SH ELF executables: the loadable segments and the entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sh3_elf_segment {
    uint32_t address;  // virtual address
    std::vector<uint8_t> bytes;  // file contents, zero-extended to the memory size
};

struct sh3_elf_image {
    uint32_t entry = 0;
    std::vector<sh3_elf_segment> segments;
};

// Parses the file; on failure returns false with a message in `error`.
// Every offset and size is checked against the file.
bool sh3_elf_parse(const std::vector<uint8_t>& file, sh3_elf_image& image, std::string& error);
