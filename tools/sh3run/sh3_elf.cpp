/*
 * Turns the bytes of a 32-bit big-endian SH executable into an entry address and a list of memory
 * images. The headers are checked first, then two passes run over the program headers. The first
 * takes no segment memory: it checks sizes and placement and collects physical ranges, which are
 * sorted to find overlaps. Only when all of that has passed does the second pass allocate and fill
 * the segments, so the checks must stay ahead of it.
 */
#include "tools/sh3run/sh3_elf.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t ET_EXEC = 2;
constexpr uint16_t EM_SH = 42;
constexpr uint32_t PT_LOAD = 1;
// For example, 0x8C001000 and 0xAC001000 both become 0x0C001000.
constexpr uint32_t PHYSICAL_MASK = 0x1FFFFFFF;  // P0 to P3 mirror the physical space

// Neither reader checks bounds, so callers must first make sure that the field lies inside the
// file.
uint32_t be16(const std::vector<uint8_t>& f, uint64_t at) { return uint32_t(f[at]) << 8 | f[at + 1]; }
uint32_t be32(const std::vector<uint8_t>& f, uint64_t at)
{
    return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

}  // namespace

bool sh3_elf_parse(const std::vector<uint8_t>& file, std::span<const sh3_elf_area> areas, sh3_elf_image& image,
                   std::string& error)
{
    // Drops whatever an earlier parse left in a reused image.
    image = {};
    // The length is tested first, which covers the magic bytes and all the fixed header fields
    // read below, the last of them ending at byte 46.
    if (file.size() < 52 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') {
        error = "not an ELF file";
        return false;
    }
    if (file[4] != 1 || file[5] != 2) {
        error = "not a 32-bit big-endian ELF file";
        return false;
    }
    if (be16(file, 16) != ET_EXEC || be16(file, 18) != EM_SH) {
        error = "not an SH executable";
        return false;
    }
    image.entry = be32(file, 24);
    const uint64_t phoff = be32(file, 28);
    const uint32_t phentsize = be16(file, 42);
    const uint32_t phnum = be16(file, 44);
    // Entries may be larger than the 32 bytes read here, and phentsize is the stride. The sum is
    // 64-bit so that large header values cannot wrap past the test: an offset of 52 with two
    // 32-byte entries needs 116 bytes.
    if (phentsize < 32 || phoff + uint64_t(phentsize) * phnum > file.size()) {
        error = "program headers outside the file";
        return false;
    }
    struct placed {
        uint64_t start, end;  // physical
        uint32_t index;
    };
    std::vector<placed> ranges;
    for (uint32_t i = 0; i < phnum; i++) {
        const uint64_t ph = phoff + uint64_t(i) * phentsize;
        if (be32(file, ph) != PT_LOAD)
            continue;
        const uint64_t offset = be32(file, ph + 4);
        const uint64_t filesz = be32(file, ph + 16);
        const uint64_t memsz = be32(file, ph + 20);
        // File bytes beyond the memory size would overrun the segment's buffer in the copy below.
        if (filesz > memsz || (filesz > 0 && offset + filesz > file.size())) {
            error = "segment " + std::to_string(i) + " does not fit the file";
            return false;
        }
        const uint64_t start = be32(file, ph + 8) & PHYSICAL_MASK;
        const bool inside = std::any_of(areas.begin(), areas.end(), [&](const sh3_elf_area& a) {
            // The 64-bit sum keeps the end from wrapping: 0xFFFFFFF0 masks to 0x1FFFFFF0, and 0x20
            // bytes more end at 0x20000010. Ending exactly at the area's end is accepted.
            return start >= a.base && start + memsz <= uint64_t(a.base) + a.size;
        });
        if (!inside) {
            error = "segment " + std::to_string(i) + " (" + std::to_string(memsz) + " bytes at "
                    + hex(be32(file, ph + 8)) + ") lies outside the memory it can load into";
            return false;
        }
        // An empty segment occupies nothing and cannot overlap, yet it still appears in the image.
        if (memsz > 0)
            ranges.push_back({start, start + memsz, i});
    }
    // Once sorted by start, comparing neighbours is enough: if each range begins at or after the
    // previous end, no two ranges can meet.
    std::sort(ranges.begin(), ranges.end(), [](const placed& a, const placed& b) { return a.start < b.start; });
    for (size_t k = 1; k < ranges.size(); k++)
        if (ranges[k].start < ranges[k - 1].end) {
            // Sorting may have swapped the pair, so the message puts the lower header index first.
            error = "segments " + std::to_string(std::min(ranges[k - 1].index, ranges[k].index)) + " and "
                    + std::to_string(std::max(ranges[k - 1].index, ranges[k].index)) + " overlap";
            return false;
        }
    for (uint32_t i = 0; i < phnum; i++) {
        const uint64_t ph = phoff + uint64_t(i) * phentsize;
        if (be32(file, ph) != PT_LOAD)
            continue;
        const uint64_t offset = be32(file, ph + 4);
        const uint64_t filesz = be32(file, ph + 16);
        // The buffer has the full memory size and starts as zeros; the copy replaces only the
        // first filesz bytes. With 8 file bytes and 16 in memory, the last 8 stay zero.
        sh3_elf_segment segment{be32(file, ph + 8), std::vector<uint8_t>(be32(file, ph + 20), 0)};
        std::copy(file.begin() + offset, file.begin() + offset + filesz, segment.bytes.begin());
        image.segments.push_back(std::move(segment));
    }
    // Reached with no segments when there are no program headers or none is PT_LOAD.
    if (image.segments.empty()) {
        error = "no loadable segment";
        return false;
    }
    return true;
}
