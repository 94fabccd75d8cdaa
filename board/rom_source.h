// A ROM set's files as found in a zip archive or in a folder of unzipped
// files. An archive is read from its file as its members are taken, never
// held whole in memory. Running out of memory, in this code or in the
// zip reader, throws std::bad_alloc: it is never reported as a file that
// cannot be opened or read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zip;  // libzip's archive handle; only rom_source.cpp includes <zip.h>

// Largest zip archive opened, and largest file read whole (a folder file
// for its CRC-32).
inline constexpr uint64_t ROM_READ_LIMIT = 0x20000000;
// Largest file taken as an entry, a folder's file or an archive's member.
inline constexpr uint64_t ROM_FILE_LIMIT = 0x10000000;

struct rom_source_entry {
    std::string name;  // base name; only ever compared with table names
    uint32_t size = 0;  // uncompressed; at most ROM_FILE_LIMIT (larger files are refused)
    uint32_t crc32 = 0;
    int32_t zip_index = -1;  // -1 for a folder file
    uint8_t crc_known = 0;   // zip entries: from the directory; folder files: once computed
};

// A name in the source that is no file to take: a folder, a FIFO, a
// device, a broken link, a file that cannot be opened, one over
// ROM_FILE_LIMIT, or an archive member that is encrypted or compressed by a
// method the zip reader lacks. The reason names it for what it is ("not a
// regular file", "broken link", "too large (N bytes)", "encrypted (not
// supported)", "compression method not supported (Deflate64)" or the
// system's text).
struct rom_refused_file {
    std::string name;
    std::string reason;
};

struct rom_source {
    rom_source() = default;
    rom_source(const rom_source&) = delete;
    rom_source& operator=(const rom_source&) = delete;
    ~rom_source();

    uint8_t is_zip = 0;
    uint8_t opened = 0;
    std::string path;                       // folder sources
    struct zip* zip = nullptr;              // zip sources: the reader, holding the archive's file open
    std::vector<rom_source_entry> entries;  // directory or listing order
    std::vector<rom_refused_file> refused;  // listing or directory order
    // Why the source did not open, as one line naming the path: "cannot open
    // <path>: <reason>" when the file cannot be read, "not a zip archive or
    // damaged: <path>" when it can but the zip reader refuses it.
    std::string failure;
};

// The whole regular file into out; false for anything else, for read errors
// and for files over ROM_READ_LIMIT (refused before reading), with the
// reason in why when it is given.
bool rom_read_file(const char* path, std::vector<uint8_t>& out, std::string* why = nullptr);

// The text before the last "/" ("" when that is the first character), or "."
// when the path has none.
std::string rom_parent_dir(const std::string& path);

// Opens a folder (its regular files up to ROM_FILE_LIMIT) or a zip archive
// (its files up to that size, matched by base name); every other name goes
// to the refused list. Failure shows as opened 0 with the failure line
// (empty for a null or empty path). A folder is opened even when it cannot
// be listed.
void open_rom_source(rom_source& source, const char* path);

// The entry's CRC-32, computed from the folder file on first use. A file that
// cannot be read keeps CRC 0 and is not read again.
uint32_t rom_source_entry_crc(rom_source& source, rom_source_entry& entry);

// Entries are read in pieces of this size: piece k is bytes
// [k * ROM_READ_PIECE, (k + 1) * ROM_READ_PIECE) of the entry, the last one
// shorter.
inline constexpr uint32_t ROM_READ_PIECE = 256 * 1024;

// Where an entry's bytes go as they are read: place(offset) gives the room
// for the piece that starts at offset (a multiple of ROM_READ_PIECE; asked
// again for the same piece, the same room), taken(offset, size) follows
// once the piece's size bytes are there.
struct rom_destination {
    virtual uint8_t* place(uint32_t offset) = 0;
    virtual void taken(uint32_t offset, uint32_t size) = 0;

protected:
    ~rom_destination() = default;
};

// The entry's bytes into the destination, which must come to exactly size
// bytes: a zip entry that is shorter, longer, fails to decompress or does
// not match its directory CRC-32 gives false, as does a folder file of
// another size. On false the destination holds any part of the bytes, and
// why, when given, the cause: "wrong CRC", "damaged data" (a stream that is
// not valid, is cut off or ends before the entry's bytes do), "shorter than
// its stated size" or "longer than its stated size" (a zip entry whose bytes
// or whole stream end before or after the size its headers give), "wrong
// size" (a folder file that changed), or the system's or the zip reader's
// text. With crc, the CRC-32 of the bytes goes there.
bool rom_source_read(rom_source& source, const rom_source_entry& entry, uint32_t size, rom_destination& to,
                     uint32_t* crc = nullptr, std::string* why = nullptr);
// The same straight into out[0, size).
bool rom_source_read(rom_source& source, const rom_source_entry& entry, uint32_t size, uint8_t* out,
                     uint32_t* crc = nullptr, std::string* why = nullptr);
