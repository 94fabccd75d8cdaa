#include "board/rom_source.h"

#include "platform/deflate_stream.h"
#include "platform/dir_listing.h"
#include "platform/file_read.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <zip.h>

namespace {

uint32_t crc_of(const std::vector<uint8_t>& data) { return crc32_update(0, data.data(), data.size()); }

// Running out of memory is no fault of the user's files: it goes to the
// caller as std::bad_alloc rather than as a file that cannot be opened or
// read. errno is cleared before each call that may fail so; the zip reader
// reports some allocation failures under other codes, but errno still
// tells them.
bool out_of_memory(const zip_error_t* error = nullptr)
{
    return errno == ENOMEM || (error && zip_error_code_zip(error) == ZIP_ER_MEMORY);
}

std::string folder_file_path(const rom_source& source, const std::string& name)
{
    char full[PATH_CAPACITY];
    return path_join(full, sizeof full, source.path.c_str(), name.c_str()) ? full : "";
}

// The regular file opened for reading, or null with errno telling why.
FILE* open_regular(const char* path)
{
    errno = 0;
    FILE* file = fopen_read_regular(path);
    if (!file && out_of_memory())
        throw std::bad_alloc();
    return file;
}

constexpr const char* NOT_REGULAR = "not a regular file";

std::string too_large(uint64_t size) { return "too large (" + std::to_string(size) + " bytes)"; }

// Takes the folder's name as an entry, or as refused with why; a name that
// has gone since the listing is left out.
void take_folder_name(rom_source& source, const dir_entry& listed)
{
    const std::string full = folder_file_path(source, listed.name);
    if (full.empty())
        return;
    if (listed.is_dir) {
        source.refused.push_back({listed.name, NOT_REGULAR});
        return;
    }
    FILE* file = open_regular(full.c_str());
    if (!file) {
        const int cause = errno;
        if (cause == ENOENT && !path_itself_is_non_regular(full.c_str()))
            return;
        source.refused.push_back({listed.name, cause == ENOENT ? "broken link"
                                               : cause         ? std::strerror(cause)
                                                               : NOT_REGULAR});
        return;
    }
    uint64_t size = 0;
    errno = 0;
    const bool sized = open_file_size(file, &size);
    const int cause = errno;
    std::fclose(file);
    if (!sized)
        source.refused.push_back({listed.name, std::strerror(cause ? cause : EIO)});
    else if (size > ROM_FILE_LIMIT)
        source.refused.push_back({listed.name, too_large(size)});
    else
        source.entries.push_back({listed.name, uint32_t(size), 0, -1, 0});
}

void open_folder(rom_source& source, const char* path)
{
    source.path = path;
    source.opened = 1;
    dir_entry* listing = nullptr;
    errno = 0;
    const int count = list_dir_every_name(path, &listing);
    if (count < 0 && out_of_memory())
        throw std::bad_alloc();
    const std::unique_ptr<dir_entry, decltype(&std::free)> owned(listing, &std::free);
    for (int i = 0; i < count; ++i)
        take_folder_name(source, listing[i]);
}

// The name of a zip compression method, as archivers show it.
std::string compression_method_name(int32_t method)
{
    static const std::pair<int32_t, const char*> names[] = {
        {ZIP_CM_SHRINK, "Shrink"},      {ZIP_CM_REDUCE_1, "Reduce"},   {ZIP_CM_REDUCE_2, "Reduce"},
        {ZIP_CM_REDUCE_3, "Reduce"},    {ZIP_CM_REDUCE_4, "Reduce"},   {ZIP_CM_IMPLODE, "Implode"},
        {ZIP_CM_DEFLATE, "Deflate"},    {ZIP_CM_DEFLATE64, "Deflate64"}, {ZIP_CM_PKWARE_IMPLODE, "PKWARE DCL Implode"},
        {ZIP_CM_BZIP2, "BZip2"},        {ZIP_CM_LZMA, "LZMA"},         {ZIP_CM_TERSE, "IBM TERSE"},
        {ZIP_CM_LZ77, "IBM LZ77"},      {93, "Zstandard"},             {94, "MP3"},
        {ZIP_CM_XZ, "XZ"},              {ZIP_CM_JPEG, "JPEG"},         {ZIP_CM_WAVPACK, "WavPack"},
        {ZIP_CM_PPMD, "PPMd"},
    };
    for (const auto& [id, name] : names)
        if (id == method)
            return name;
    return "method " + std::to_string(method);
}

// Why the zip reader cannot give the member's bytes, or "" when it can: no
// password is ever asked for, and a method it lacks is named.
std::string unreadable_member(const zip_stat_t& st)
{
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return "encrypted (not supported)";
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        return "compression method not supported (" + compression_method_name(st.comp_method) + ")";
    return "";
}

// The archive is opened from its file, which the reader keeps open and
// reads as members are taken.
void open_zip(rom_source& source, const char* path)
{
    const auto cannot_open = [&](const std::string& why) {
        source.failure = std::string("cannot open ") + path + ": " + why;
    };
    FILE* file = open_regular(path);
    if (!file) {
        // The file exists but is not a regular one when nothing failed.
        cannot_open(errno ? std::strerror(errno) : NOT_REGULAR);
        return;
    }
    uint64_t size = 0;
    errno = 0;
    const bool sized = open_file_size(file, &size);
    const int size_error = errno;
    if (!sized || size > ROM_READ_LIMIT || size == 0) {
        std::fclose(file);
        if (!sized)
            cannot_open(std::strerror(size_error ? size_error : EIO));
        else if (size)
            cannot_open("larger than " + std::to_string(ROM_READ_LIMIT >> 20) + " MiB");
        else
            source.failure = std::string("not a zip archive or damaged: ") + path;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    errno = 0;
    zip_source_t* archive = zip_source_filep_create(file, 0, zip_int64_t(size), &error);
    if (!archive) {
        std::fclose(file);
    } else {
        source.zip = zip_open_from_source(archive, ZIP_RDONLY, &error);
        if (!source.zip)
            zip_source_free(archive);  // closes the file
    }
    const bool no_memory = !source.zip && out_of_memory(&error);
    zip_error_fini(&error);
    if (no_memory)
        throw std::bad_alloc();
    if (!source.zip) {
        source.failure = std::string("not a zip archive or damaged: ") + path;
        return;
    }
    source.is_zip = 1;
    source.opened = 1;

    const zip_int64_t count = zip_get_num_entries(source.zip, 0);
    for (zip_int64_t i = 0; i < count && i <= INT32_MAX; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
        if (zip_stat_index(source.zip, zip_uint64_t(i), 0, &st) != 0 || (st.valid & needed) != needed)
            continue;
        std::string stored = st.name;
        const bool folder = !stored.empty() && stored.back() == '/';
        while (!stored.empty() && stored.back() == '/')
            stored.pop_back();
        size_t base = stored.rfind('/');
        if (base == std::string::npos)
            base = stored.rfind('\\');
        const std::string name = stored.substr(base == std::string::npos ? 0 : base + 1);
        if (name.empty())
            continue;
        const std::string unreadable = unreadable_member(st);
        if (folder)
            source.refused.push_back({name, NOT_REGULAR});
        else if (st.size > ROM_FILE_LIMIT)
            source.refused.push_back({name, too_large(st.size)});
        else if (!unreadable.empty())
            source.refused.push_back({name, unreadable});
        else
            source.entries.push_back({name, uint32_t(st.size), st.crc, int32_t(i), 1});
    }
}

constexpr const char* DAMAGED = "damaged data";
constexpr const char* WRONG_CRC = "wrong CRC";
// A member whose bytes end before or run past the size its headers state.
constexpr const char* SHORTER = "shorter than its stated size";
constexpr const char* LONGER = "longer than its stated size";

// The zip reader's cause, in the words of the other refusals; a failure
// without an error of the reader's is damage.
std::string zip_cause(zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_OK:
    case ZIP_ER_EOF:
    case ZIP_ER_INCONS:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return DAMAGED;
    case ZIP_ER_CRC: return WRONG_CRC;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "encrypted (not supported)";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error))
            return std::strerror(zip_error_code_system(error));
        break;
    default: break;
    }
    return zip_error_strerror(error);
}

void add_crc(uint32_t* crc, const uint8_t* data, size_t size)
{
    if (crc)
        *crc = crc32_update(*crc, data, size);
}

uint32_t piece_size(uint32_t offset, uint32_t size) { return std::min(ROM_READ_PIECE, size - offset); }

// Reads the open entry's bytes into the destination, which they must fill
// exactly; with crc, their CRC-32 goes there (taken piece by piece while
// the cache holds it). On false, why says what was wrong.
bool read_exactly(zip_file_t* file, rom_destination& to, uint32_t size, uint32_t* crc, std::string& why)
{
    // The reader checks what it decodes itself when its stream ends: a
    // checksum or size found wrong before size bytes came is a stream that
    // ended early.
    const auto ended_early = [&](zip_int64_t n) {
        const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(file)) : ZIP_ER_OK;
        why = n == 0 || code == ZIP_ER_CRC || code == ZIP_ER_INCONS ? SHORTER : zip_cause(zip_file_get_error(file));
        return false;
    };
    for (uint32_t at = 0; at < size; at += ROM_READ_PIECE) {
        uint8_t* const piece = to.place(at);
        const uint32_t length = piece_size(at, size);
        for (uint32_t got = 0; got < length;) {
            const zip_int64_t n = zip_fread(file, piece + got, length - got);
            if (n <= 0)
                return ended_early(n);
            got += uint32_t(n);
        }
        add_crc(crc, piece, length);
        to.taken(at, length);
    }
    uint8_t beyond;
    const zip_int64_t n = zip_fread(file, &beyond, 1);
    if (n != 0)
        why = n > 0 ? LONGER : zip_cause(zip_file_get_error(file));
    return n == 0;
}

// Inflates the open entry's raw deflate stream into the destination, which
// the stream must fill exactly; their CRC-32 goes to crc. On false, why
// says what was wrong.
bool inflate_exactly(zip_file_t* file, rom_destination& to, uint32_t size, uint32_t* crc, std::string& why)
{
    raw_inflater inflater;
    if (!inflater.usable())
        throw std::bad_alloc();
    uint8_t in[65536];
    uint8_t beyond;  // where a stream longer than size would go on
    uint32_t done = 0;
    for (;;) {
        if (inflater.needs_input()) {
            const zip_int64_t n = zip_fread(file, in, sizeof in);
            if (n <= 0) {
                why = n < 0 ? zip_cause(zip_file_get_error(file)) : DAMAGED;
                return false;
            }
            inflater.feed(in, size_t(n));
        }
        const uint32_t at = done / ROM_READ_PIECE * ROM_READ_PIECE;
        uint8_t* const piece = done < size ? to.place(at) : nullptr;
        uint8_t* const out = piece ? piece + (done - at) : &beyond;
        size_t produced = 0;
        const raw_inflater::status status =
            inflater.inflate(out, piece ? piece_size(at, size) - (done - at) : 1, &produced);
        if (status == raw_inflater::status::damaged || produced > size - done) {
            why = status == raw_inflater::status::damaged ? DAMAGED : LONGER;
            return false;
        }
        add_crc(crc, out, produced);
        done += uint32_t(produced);
        const bool ended = status == raw_inflater::status::ended;
        if (piece && (done - at == piece_size(at, size) || ended))
            to.taken(at, done - at);
        if (ended)
            break;
    }
    if (done != size) {
        // A stream that ends before the member's bytes do is damaged; one
        // that ends with them is whole, and shorter than its headers say.
        const bool bytes_behind = inflater.input_behind_end() > 0 || zip_fread(file, in, 1) != 0;
        why = bytes_behind ? DAMAGED : SHORTER;
    }
    return done == size;
}

// Stored and deflated entries come raw from the zip reader, are inflated
// here and checked against the directory's CRC-32, several times faster
// than the zip reader's own inflating and check.
bool taken_raw(const zip_stat_t& st)
{
    const zip_uint64_t needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return (st.valid & needed) == needed && st.encryption_method == ZIP_EM_NONE
           && (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
}

bool read_zip_entry(rom_source& source, const rom_source_entry& entry, uint32_t size, rom_destination& to,
                    uint32_t* crc_out, std::string& why)
{
    const zip_uint64_t index = zip_uint64_t(entry.zip_index);
    zip_stat_t st;
    zip_stat_init(&st);
    errno = 0;
    const bool raw = zip_stat_index(source.zip, index, 0, &st) == 0 && taken_raw(st);
    zip_file_t* file = zip_fopen_index(source.zip, index, raw ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        if (out_of_memory(zip_get_error(source.zip)))
            throw std::bad_alloc();
        why = zip_cause(zip_get_error(source.zip));
        return false;
    }
    // The entry must end at size bytes; without the raw form, reading on to
    // its end also makes the reader check the directory's CRC-32.
    bool ok = false;
    uint32_t crc = 0;
    try {
        ok = !raw                             ? read_exactly(file, to, size, nullptr, why)
             : st.comp_method == ZIP_CM_STORE ? read_exactly(file, to, size, &crc, why)
                                              : inflate_exactly(file, to, size, &crc, why);
    } catch (...) {
        zip_fclose(file);
        throw;
    }
    if (ok && raw && crc != entry.crc32) {
        ok = false;
        why = WRONG_CRC;
    }
    if (ok && crc_out)
        *crc_out = entry.crc32;  // checked against the bytes, here or by the reader
    const bool no_memory = !ok && out_of_memory(zip_file_get_error(file));
    const int closed = zip_fclose(file);
    if (no_memory)
        throw std::bad_alloc();
    if (ok && closed != 0) {
        ok = false;
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        why = zip_cause(&error);
        zip_error_fini(&error);
    }
    return ok;
}

// The regular file of exactly size bytes into the destination; on false,
// why says what was wrong.
bool read_folder_file(const char* path, uint32_t size, rom_destination& to, uint32_t* crc, std::string& why)
{
    FILE* file = open_regular(path);
    if (!file) {
        why = errno ? std::strerror(errno) : NOT_REGULAR;
        return false;
    }
    constexpr const char* WRONG_SIZE = "wrong size";  // the file changed since it was listed
    uint64_t file_size = 0;
    bool ok = open_file_size(file, &file_size) && file_size == size;
    if (!ok)
        why = WRONG_SIZE;
    errno = 0;
    if (crc)
        *crc = 0;
    for (uint32_t at = 0; ok && at < size; at += ROM_READ_PIECE) {
        const uint32_t length = piece_size(at, size);
        uint8_t* const piece = to.place(at);
        ok = std::fread(piece, 1, length, file) == length;
        if (ok) {
            add_crc(crc, piece, length);
            to.taken(at, length);
        }
    }
    // The file must end there, though it may have grown since its size was taken.
    uint8_t beyond;
    if (ok && std::fread(&beyond, 1, 1, file) != 0)
        ok = false;
    if (!ok && why.empty())
        why = std::ferror(file) ? std::strerror(errno ? errno : EIO) : WRONG_SIZE;
    const bool no_memory = !ok && out_of_memory();
    std::fclose(file);
    if (no_memory)
        throw std::bad_alloc();
    return ok;
}

}  // namespace

rom_source::~rom_source()
{
    if (zip)
        zip_discard(zip);
}

bool rom_read_file(const char* path, std::vector<uint8_t>& out, std::string* why)
{
    out.clear();
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    FILE* file = open_regular(path);
    if (!file) {
        // The file exists but is not a regular one when nothing failed.
        return fail(errno ? std::strerror(errno) : "not a regular file");
    }
    uint64_t size = 0;
    errno = 0;
    const bool sized = open_file_size(file, &size);
    const int size_error = errno;
    if (!sized || size > ROM_READ_LIMIT) {
        std::fclose(file);
        return fail(!sized ? std::strerror(size_error)
                           : "larger than " + std::to_string(ROM_READ_LIMIT >> 20) + " MiB");
    }
    constexpr size_t chunk = 65536;
    out.reserve(size_t(size) + chunk);
    bool ok = true, grew = false;
    for (;;) {
        const size_t have = out.size();
        out.resize(have + chunk);
        errno = 0;
        const size_t n = std::fread(out.data() + have, 1, chunk, file);
        out.resize(have + n);
        if (n == 0) {
            ok = !std::ferror(file);
            break;
        }
        if (out.size() > ROM_READ_LIMIT) {  // the file grew while being read
            ok = false;
            grew = true;
            break;
        }
    }
    const int read_error = errno;
    const bool no_memory = !ok && out_of_memory();
    std::fclose(file);
    if (no_memory)
        throw std::bad_alloc();
    if (!ok) {
        out.clear();
        return fail(grew ? "it grew while being read" : read_error ? std::strerror(read_error) : "read error");
    }
    return true;
}

std::string rom_parent_dir(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void open_rom_source(rom_source& source, const char* path)
{
    if (source.zip)
        zip_discard(source.zip);
    source.zip = nullptr;
    source.is_zip = 0;
    source.opened = 0;
    source.path.clear();
    source.entries.clear();
    source.failure.clear();
    if (!path || !*path)
        return;
    if (path_is_dir(path))
        open_folder(source, path);
    else
        open_zip(source, path);
}

uint32_t rom_source_entry_crc(rom_source& source, rom_source_entry& entry)
{
    // Zip entries carry their CRC-32 from the directory.
    if (!entry.crc_known) {
        std::vector<uint8_t> data;
        const std::string full = folder_file_path(source, entry.name);
        entry.crc32 = !full.empty() && rom_read_file(full.c_str(), data) ? crc_of(data) : 0;
        entry.crc_known = 1;
    }
    return entry.crc32;
}

bool rom_source_read(rom_source& source, const rom_source_entry& entry, uint32_t size, rom_destination& to,
                     uint32_t* crc, std::string* why)
{
    std::string cause;
    bool ok = false;
    if (source.is_zip) {
        ok = read_zip_entry(source, entry, size, to, crc, cause);
    } else {
        const std::string full = folder_file_path(source, entry.name);
        ok = !full.empty() && read_folder_file(full.c_str(), size, to, crc, cause);
        if (full.empty())
            cause = std::strerror(ENAMETOOLONG);
    }
    if (!ok && why)
        *why = cause;
    return ok;
}

bool rom_source_read(rom_source& source, const rom_source_entry& entry, uint32_t size, uint8_t* out, uint32_t* crc,
                     std::string* why)
{
    struct straight final : rom_destination {
        explicit straight(uint8_t* bytes) : bytes(bytes) {}
        uint8_t* place(uint32_t offset) override { return bytes + offset; }
        void taken(uint32_t, uint32_t) override {}
        uint8_t* bytes;
    } to(out);
    return rom_source_read(source, entry, size, to, crc, why);
}
