#include "board/rom_set.h"

#include "core/bus_word.h"
#include "platform/platform_files.h"

#include <algorithm>
#include <string_view>

#include <zlib.h>

namespace {

bool equal_ignoring_ascii_case(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

// The same file named two ways ("dir/set.zip" and "dir/./set.zip").
bool same_path(const std::string& a, const char* b)
{
    char full_a[PATH_CAPACITY], full_b[PATH_CAPACITY];
    if (path_full(a.c_str(), full_a, sizeof full_a) && path_full(b, full_b, sizeof full_b))
        return std::string_view(full_a) == full_b;
    return a == b;
}

bool has_content_of(rom_source& source, rom_source_entry& entry, const rom_file_entry& file)
{
    return entry.size == file.size && (!file.crc_known || rom_source_entry_crc(source, entry) == file.crc32);
}

void append_name(std::string& list, const char* name)
{
    if (!list.empty())
        list += ", ";
    list += name;
}

bool fits_region(const edition_catalog& catalog, const rom_file_entry& file)
{
    return file.region >= 0 && file.region < rom_region_count
           && uint64_t(file.offset) + file.size <= catalog.region_size[file.region] && !(file.swap16 && file.size % 2);
}

void copy_into_region(std::vector<uint8_t>& region, const rom_file_entry& file, const std::vector<uint8_t>& data)
{
    uint8_t* out = region.data() + file.offset;
    if (!file.swap16) {
        std::copy(data.begin(), data.end(), out);
        return;
    }
    for (size_t i = 0; i < data.size(); i += 2) {
        out[i] = data[i + 1];
        out[i + 1] = data[i];
    }
}

std::vector<uint64_t> bus_words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint64_t> words(bytes.size() / 8);
    for (size_t j = 0; j < words.size(); ++j) {
        words[j] = bus_word_from_bytes(&bytes[8 * j]);
    }
    return words;
}

}  // namespace

rom_source_list build_rom_source_list(const edition_catalog& catalog, const edition_info& edition, const char* path)
{
    rom_source_list list;
    list.push_back(std::make_unique<rom_source>());
    open_rom_source(*list.back(), path);
    if (edition.parent < 0 || !path)
        return list;
    const edition_info& parent = catalog.editions[edition.parent];
    const std::string dir = rom_parent_dir(path);
    for (const char* name : {parent.archive, parent.set_name}) {
        const std::string candidate = dir + "/" + name;
        if (same_path(candidate, path))
            continue;
        list.push_back(std::make_unique<rom_source>());
        open_rom_source(*list.back(), candidate.c_str());
    }
    return list;
}

rom_entry_match find_rom_entry(rom_source_list& sources, const rom_file_entry& file)
{
    for (size_t k = 0; k < sources.size(); ++k) {
        rom_source& source = *sources[k];
        if (!source.opened)
            continue;
        rom_source_entry* found = nullptr;
        for (rom_source_entry& entry : source.entries)
            if (equal_ignoring_ascii_case(entry.name, file.name)) {
                found = &entry;
                break;
            }
        // Several files share a size, so only a known checksum can tell a
        // renamed file.
        if (!found && file.crc_known)
            for (rom_source_entry& entry : source.entries)
                if (entry.size == file.size && rom_source_entry_crc(source, entry) == file.crc32) {
                    found = &entry;
                    break;
                }
        if (found && (k == 0 || has_content_of(source, *found, file)))
            return {&source, found};
    }
    return {};
}

bool verify_rom_set(const edition_catalog& catalog, int32_t edition, const char* path, std::string& message,
                    const edition_info** detected)
{
    if (detected)
        *detected = nullptr;
    const edition_info& info = catalog.editions[edition];
    rom_source_list sources = build_rom_source_list(catalog, info, path);
    if (!sources.front()->opened) {
        const std::string& failure = sources.front()->failure;
        message = !failure.empty() ? failure : std::string("cannot open ") + (path ? path : "(none)");
        return false;
    }
    // Only a table that knows a file's checksum can find it of the wrong content.
    std::string missing, wrong_size, wrong_crc;
    for (const rom_file_entry* file = info.files; file->name; ++file) {
        const rom_entry_match match = find_rom_entry(sources, *file);
        if (!match.entry)
            append_name(missing, file->name);
        else if (match.entry->size != file->size)
            append_name(wrong_size, file->name);
        else if (!has_content_of(*match.source, *match.entry, *file))
            append_name(wrong_crc, file->name);
    }
    if (missing.empty() && wrong_size.empty() && wrong_crc.empty())
        return true;
    sources.clear();

    const edition_info* looks_like = nullptr;
    if (detected) {
        for (int32_t other = 0; other < catalog.count && !looks_like; ++other) {
            std::string scratch;
            if (other != edition && verify_rom_set(catalog, other, path, scratch, nullptr))
                looks_like = &catalog.editions[other];
        }
        *detected = looks_like;
    }
    std::string lists;
    for (const auto& [label, names] : {std::pair{"missing ", &missing}, std::pair{"wrong size: ", &wrong_size},
                                       std::pair{"wrong CRC: ", &wrong_crc}})
        if (!names->empty())
            lists += (lists.empty() ? "" : "; ") + std::string(label) + *names;
    message = std::string(info.title) + " (Tavu set '" + info.set_name + "'): " + lists;
    if (looks_like)
        message += std::string(" - this looks like the set for ") + looks_like->title;
    return false;
}

bool verify_rom_set(int32_t edition, const char* path, std::string& message, const edition_info** detected)
{
    return verify_rom_set(builtin_editions(), edition, path, message, detected);
}

const edition_info* detect_edition(const edition_catalog& catalog, const char* path)
{
    for (int32_t i = 0; i < catalog.count; ++i) {
        std::string scratch;
        if (verify_rom_set(catalog, i, path, scratch, nullptr))
            return &catalog.editions[i];
    }
    return nullptr;
}

const edition_info* detect_edition(const char* path) { return detect_edition(builtin_editions(), path); }

bool load_rom_set(const edition_catalog& catalog, int32_t edition, const char* path, rom_images& images,
                  std::string& message)
{
    if (!verify_rom_set(catalog, edition, path, message, nullptr))
        return false;
    const edition_info& info = catalog.editions[edition];
    rom_source_list sources = build_rom_source_list(catalog, info, path);
    images = rom_images{};
    images.edition = edition;

    std::vector<uint8_t> regions[rom_region_count];
    for (int r = 0; r < rom_region_count; ++r)
        regions[r].assign(catalog.region_size[r], 0xFF);

    std::vector<uint8_t> data;
    uint32_t fingerprint = 0;
    for (const rom_file_entry* file = info.files; file->name; ++file) {
        const rom_entry_match match = find_rom_entry(sources, *file);
        const bool read = fits_region(catalog, *file) && match.entry
                          && rom_source_read(*match.source, *match.entry, file->size, data);
        const bool needs_crc = file->crc_known || file->region == rom_region_program;
        const uint32_t crc = read && needs_crc ? uint32_t(crc32_z(0, data.data(), data.size())) : 0;
        if (!read || (file->crc_known && crc != file->crc32)) {
            message = std::string("cannot read ") + file->name;
            return false;
        }
        if (file->region == rom_region_program)
            fingerprint = crc;
        copy_into_region(regions[file->region], *file, data);
    }
    images.fingerprint = fingerprint;
    images.program = bus_words(regions[rom_region_program]);
    images.nand = std::move(regions[rom_region_nand]);
    images.sound = std::move(regions[rom_region_sound]);
    return true;
}

bool load_rom_set(int32_t edition, const char* path, rom_images& images, std::string& message)
{
    return load_rom_set(builtin_editions(), edition, path, images, message);
}
