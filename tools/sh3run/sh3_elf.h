// Static big-endian SH ELF executables: the loadable segments and the entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct sh3_elf_segment {
    uint32_t address;            // virtual address
    std::vector<uint8_t> bytes;  // file contents, zero-extended to the memory size
};

struct sh3_elf_image {
    uint32_t entry = 0;
    std::vector<sh3_elf_segment> segments;
};

// A range of the 29-bit physical address space that segments may load into.
struct sh3_elf_area {
    uint32_t base, size;
};

// Parses the file; on failure returns false with a message in `error`.
// Every offset and size is checked against the file, and every loadable
// segment, before any memory is taken for it, against `areas`: it must lie
// inside one of them (by its physical address) and overlap no other, so the
// image never holds more bytes than the areas together.
bool sh3_elf_parse(const std::vector<uint8_t>& file, std::span<const sh3_elf_area> areas, sh3_elf_image& image,
                   std::string& error);
