// sh3run's ELF loader: accepted layouts and a table of refused files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sh3run/sh3_elf.h"
#include "tools/sh3run/sh3_machine.h"

namespace {

// What elf_file needs to write one program header. The file offset is missing because elf_file
// works it out. A three-value initializer keeps the loadable type, while a fourth value such as 4
// makes a header the loader passes over. Nothing ties the sizes together, so a test can ask for
// more file bytes than memory.
struct segment_header {
    uint32_t vaddr, filesz, memsz;
    uint32_t type = 1;  // PT_LOAD
};

// Stores the high byte first, as the loader's be16 expects. It overwrites in place, so the vector
// must already reach at + 1.
void put16(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v >> 8);
    f[at + 1] = uint8_t(v);
}

void put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    put16(f, at, v >> 16);
    put16(f, at + 2, v & 0xFFFF);
}

// A 32-bit big-endian SH executable: header, program headers, then each
// segment's file bytes (filled with its index + 1).
std::vector<uint8_t> elf_file(const std::vector<segment_header>& segments)
{
    // The 52-byte ELF header is followed by 32 bytes for each program header, so with two segments
    // the first file bytes stand at 52 + 64 = 116.
    const size_t headers = 52 + 32 * segments.size();
    size_t data = headers;
    for (const segment_header& s : segments)
        data += s.filesz;
    // The whole file is sized first because put16 and put32 only overwrite. Header fields not
    // written below stay zero.
    std::vector<uint8_t> f(data, 0);
    // After the magic come class 1 (32-bit), data encoding 2 (big-endian) and version 1.
    f[0] = 0x7F, f[1] = 'E', f[2] = 'L', f[3] = 'F', f[4] = 1, f[5] = 2, f[6] = 1;
    put16(f, 16, 2);   // ET_EXEC
    put16(f, 18, 42);  // EM_SH
    put32(f, 24, 0x0C000000);
    put32(f, 28, 52);
    put16(f, 42, 32);
    put16(f, 44, uint32_t(segments.size()));
    size_t at = headers;
    for (size_t i = 0; i < segments.size(); ++i) {
        const size_t ph = 52 + 32 * i;
        put32(f, ph, segments[i].type);
        put32(f, ph + 4, uint32_t(at));
        put32(f, ph + 8, segments[i].vaddr);
        put32(f, ph + 16, segments[i].filesz);
        put32(f, ph + 20, segments[i].memsz);
        // The fill is never zero for these small tables, so a test can tell copied file bytes from
        // the loader's zero extension.
        std::fill(f.begin() + at, f.begin() + at + segments[i].filesz, uint8_t(i + 1));
        at += segments[i].filesz;
    }
    return f;
}

bool parse(const std::vector<uint8_t>& file, sh3_elf_image& image, std::string& error)
{
    return sh3_elf_parse(file, sh3_machine::memory_areas, image, error);
}

TEST(Sh3Elf, LoadsSegmentsInRomAndRamAndTheirMirrors)
{
    sh3_elf_image image;
    std::string error;
    // The second segment's physical start is 0x0C001000, exactly where the third ends (0x0C000000
    // + 0x1000), so this also checks that touching segments do not count as overlapping. The
    // fourth header has type 4 and must leave no segment behind.
    ASSERT_TRUE(
        parse(elf_file({{0x00000100, 8, 16}, {0x8C001000, 4, 4}, {0x0C000000, 0, 0x1000}, {0, 0, 0, 4}}), image, error))
        << error;
    ASSERT_EQ(image.segments.size(), 3u);
    EXPECT_EQ(image.entry, 0x0C000000u);
    EXPECT_EQ(image.segments[0].address, 0x100u);
    EXPECT_EQ(image.segments[0].bytes, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The mirror address comes back as written in the file; masking serves the checks only.
    EXPECT_EQ(image.segments[1].address, 0x8C001000u);
    EXPECT_EQ(image.segments[2].bytes.size(), 0x1000u);

    // The whole of RAM and the whole of ROM at once.
    EXPECT_TRUE(parse(elf_file({{0x0C000000, 0, 0x01000000}, {0, 0, 0x00400000}}), image, error)) << error;
}

TEST(Sh3Elf, RefusedFiles)
{
    const std::vector<segment_header> many_ram_sized(8, segment_header{0x0C000000, 0, 0x01000000});
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;
    } cases[] = {
        {"empty", {}, "not an ELF file"},
        {"no loadable segment", elf_file({{0, 0, 0, 4}}), "no loadable segment"},
        {"file bytes past the end",
         [] {
             // The full file is 52 + 32 + 16 = 100 bytes. With one byte cut, the segment still
             // claims bytes 84 to 100 of a 99-byte file.
             std::vector<uint8_t> f = elf_file({{0x0C000000, 16, 16}});
             f.resize(f.size() - 1);
             return f;
         }(),
         "segment 0 does not fit the file"},
        {"file size above memory size", elf_file({{0x0C000000, 16, 8}}), "segment 0 does not fit the file"},
        {"past the end of RAM", elf_file({{0x0CFFFFF0, 0, 0x20}}),
         "segment 0 (32 bytes at 0x0CFFFFF0) lies outside the memory it can load into"},
        {"larger than ROM", elf_file({{0, 0, 0x00800000}}),
         "segment 0 (8388608 bytes at 0x00000000) lies outside the memory it can load into"},
        {"between ROM and RAM", elf_file({{0x04000000, 0, 4}}),
         "segment 0 (4 bytes at 0x04000000) lies outside the memory it can load into"},
        {"wrapping the address space", elf_file({{0xFFFFFFF0, 0, 0x20}}),
         "segment 0 (32 bytes at 0xFFFFFFF0) lies outside the memory it can load into"},
        // Each segment fits on its own; together they would take 128 MiB.
        {"many RAM-sized segments", elf_file(many_ram_sized), "segments 0 and 1 overlap"},
        {"a mirror over its own segment",
         elf_file({{0x0C000100, 0, 0x100}, {0x0C000000, 0, 0x1000}, {0xAC000F00, 0, 4}}), "segments 0 and 1 overlap"},
    };
    for (const auto& c : cases) {
        sh3_elf_image image;
        std::string error;
        EXPECT_FALSE(parse(c.file, image, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // Refusals come before the first segment is stored, so even a file with some good segments
        // must leave the list empty.
        EXPECT_TRUE(image.segments.empty()) << c.what;
    }
}

}  // namespace
