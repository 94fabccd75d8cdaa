/*
 * Finds an edition's files in one or more sources, checks them and loads them into the region
 * images. Verifying and loading both open their sources through build_rom_source_list and choose
 * entries through find_rom_entry, so they pick files by the same rules. Loading verifies first,
 * then reads each file to its offset in a local rom_images, and only when every file is in does it
 * turn the program bytes into bus words and hand the result to the caller.
 */
#include "board/rom_set.h"

#include "core/bus_word.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Folds only A to Z, by hand, so the locale has no say. The last test wants both names to end
// together: "u4" and "u4a" agree for two characters but differ there.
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
    // When either path cannot be made full, the two are compared as they were given.
    if (path_full(a.c_str(), full_a, sizeof full_a) && path_full(b, full_b, sizeof full_b))
        return std::string_view(full_a) == full_b;
    return a == b;
}

bool has_content_of(rom_source& source, rom_source_entry& entry, const rom_file_entry& file)
{
    // The checksum is asked for only when the sizes agree; without a known CRC the size alone
    // decides.
    return entry.size == file.size && (!file.crc_known || rom_source_entry_crc(source, entry) == file.crc32);
}

void append_name(std::string& list, const char* name)
{
    if (!list.empty())
        list += ", ";
    list += name;
}

// The name under which the set's own source holds the file but could not
// take it, with why; null when it holds nothing there.
const rom_refused_file* refused_under_name(const rom_source& source, const rom_file_entry& file)
{
    for (const rom_refused_file& refused : source.refused)
        if (equal_ignoring_ascii_case(refused.name, file.name))
            return &refused;
    return nullptr;
}

// A failure of the set, its causes listed after the edition's title.
std::string set_message(const edition_info& info, const std::string& causes)
{
    return std::string(info.title) + " (Tavu set '" + info.set_name + "'): " + causes;
}

bool fits_region(const edition_catalog& catalog, const rom_file_entry& file)
{
    // The end is summed in 64 bits: offset 0xFFFFF000 and size 0x2000 would wrap to 0x1000 in 32
    // bits and seem to fit. A swapped file must have an even size, as its bytes change places in
    // pairs.
    return file.region >= 0 && file.region < rom_region_count
           && uint64_t(file.offset) + file.size <= catalog.region_size[file.region] && !(file.swap16 && file.size % 2);
}

// Where each region's bytes go while loading: straight into the images.
// The program region is read into its words' memory and turned into bus
// words in place at the end.
struct region_targets {
    uint8_t* data[rom_region_count] = {};
    size_t size[rom_region_count] = {};
};

// The targets point into the images' own buffers, so these must not be resized while files are
// still being read.
region_targets make_regions(const edition_catalog& catalog, rom_images& images)
{
    region_targets t;
    const size_t program = catalog.region_size[rom_region_program];
    // Rounded up to whole words, so that each byte has room: 13 bytes take 2 words.
    images.program.resize((program + 7) / 8);
    images.nand = shared_memory(catalog.region_size[rom_region_nand]);
    images.sound.resize(catalog.region_size[rom_region_sound]);
    t.data[rom_region_program] = reinterpret_cast<uint8_t*>(images.program.data());
    t.data[rom_region_nand] = images.nand.data();
    t.data[rom_region_sound] = images.sound.data();
    for (int r = 0; r < rom_region_count; ++r)
        t.size[r] = catalog.region_size[r];
    return t;
}

// 0xFF over the bytes of each region that no file of the edition covers.
void fill_uncovered(const edition_info& info, const region_targets& regions)
{
    for (int r = 0; r < rom_region_count; ++r) {
        std::vector<std::pair<size_t, size_t>> spans;
        const size_t size = regions.size[r];
        // Spans are clamped to the region, so an entry that overhangs it cannot lead the fill
        // outside; load_rom_set refuses such an entry later.
        for (const rom_file_entry* file = info.files; file->name; ++file)
            if (file->region == r)
                spans.emplace_back(std::min<size_t>(file->offset, size),
                                   std::min<size_t>(size_t(file->offset) + file->size, size));
        std::sort(spans.begin(), spans.end());
        // Everything below `at` is covered or filled. In a region of 16 bytes with files over 4 to
        // 7 and 6 to 11, the sweep fills 0 to 3 and then 12 to 15.
        size_t at = 0;
        for (const auto& [first, last] : spans) {
            if (first > at)
                std::memset(regions.data[r] + at, 0xFF, first - at);
            // The maximum keeps `at` from moving back when a file lies inside an earlier one.
            at = std::max(at, last);
        }
        if (at < size)
            std::memset(regions.data[r] + at, 0xFF, size - at);
    }
}

// A NAND image file that fills its region as it is.
bool whole_nand_image(const edition_catalog& catalog, const rom_file_entry& file)
{
    return file.region == rom_region_nand && file.offset == 0 && file.size == catalog.region_size[rom_region_nand]
           && !file.swap16;
}

bool all_erased(const uint8_t* bytes, size_t size)
{
    // A bit that is 0 in any word stays 0 in the AND, so one comparison at the end settles it.
    // Each tail byte gets its upper 56 bits set, so that only its own 8 count: 0xFE clears just
    // the lowest bit. Size 0 counts as erased.
    uint64_t all = ~uint64_t(0);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        all &= word;
    }
    for (; i < size; ++i)
        all &= bytes[i] | ~uint64_t(0xFF);
    return all == ~uint64_t(0);
}

// The NAND image as it loads: each unit arrives in a buffer of its own and
// is written into the image's file only when it holds anything but erased
// bytes; the erased ones are shared afterwards, so they never take pages.
struct nand_destination final : rom_destination {
    // The unit buffer holds exactly one piece, and taken() recognises an erased unit only when a
    // piece fills it.
    static_assert(SHARED_UNIT_BYTES == ROM_READ_PIECE, "one piece read is one unit of the image");
    explicit nand_destination(shared_memory& image)
        : image(image), unit(SHARED_UNIT_BYTES), erased(image.size() / SHARED_UNIT_BYTES, 0)
    {}
    // Each piece lands in the same buffer, so taken() must deal with it before the next is placed.
    uint8_t* place(uint32_t) override { return unit.data(); }
    void taken(uint32_t offset, uint32_t size) override
    {
        const size_t index = offset / SHARED_UNIT_BYTES;
        // Only whole units have a flag: an image of two and a half units has two, and its short
        // last piece is written even if it is all 0xFF.
        if (index < erased.size() && size == SHARED_UNIT_BYTES && all_erased(unit.data(), size))
            erased[index] = 1;
        else
            image.write(offset, unit.data(), size);
    }
    shared_memory& image;
    std::vector<uint8_t> unit;
    std::vector<uint8_t> erased;
};

void swap_halfwords(uint8_t* bytes, size_t size)
{
    // A last odd byte would stay where it is; fits_region turns odd sizes away before this.
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// The region's bytes, in bus order in the words' memory, become bus words.
void to_bus_words(std::vector<uint64_t>& words, size_t bytes)
{
    // Each word is computed from its own bytes before it is overwritten, so no second buffer is
    // needed.
    for (uint64_t& word : words)
        word = bus_word_from_bytes(reinterpret_cast<const uint8_t*>(&word));
    words.resize(bytes / 8);
}

}  // namespace

rom_source_list build_rom_source_list(const edition_catalog& catalog, const edition_info& edition, const char* path)
{
    rom_source_list list;
    // The set's own source is listed even if it does not open, so callers can use the front
    // without testing for an empty list.
    list.push_back(std::make_unique<rom_source>());
    open_rom_source(*list.back(), path);
    if (edition.parent < 0 || !path)
        return list;
    const edition_info& parent = catalog.editions[edition.parent];
    const std::string dir = rom_parent_dir(path);
    // Only the direct parent is tried, not the parent's own parent. The archive comes before the
    // folder, and find_rom_entry takes the first that serves.
    for (const char* name : {parent.archive, parent.set_name}) {
        const std::string candidate = dir + "/" + name;
        if (same_path(candidate, path))
            continue;
        list.push_back(std::make_unique<rom_source>());
        open_rom_source(*list.back(), candidate.c_str());
    }
    return list;
}

// The match points into the sources, so the list must outlive it.
rom_entry_match find_rom_entry(rom_source_list& sources, const rom_file_entry& file)
{
    for (size_t k = 0; k < sources.size(); ++k) {
        rom_source& source = *sources[k];
        if (!source.opened)
            continue;
        rom_source_entry* found = nullptr;
        for (rom_source_entry& entry : source.entries)
            if (equal_ignoring_ascii_case(entry.name, file.name)) {
                // The first entry of that name ends the search in this source, even if its content
                // is wrong; the checksum search below runs only when no name matched.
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
        // In the first source a name match is returned unchecked, which lets verify_rom_set report
        // the file as wrong instead of missing.
        if (found && (k == 0 || has_content_of(source, *found, file)))
            return {&source, found};
    }
    return {};
}

// The edition indexes the table directly, so it must be from 0 to count - 1.
bool verify_rom_set(const edition_catalog& catalog, int32_t edition, const char* path, std::string& message,
                    const edition_info** detected)
{
    if (detected)
        *detected = nullptr;
    const edition_info& info = catalog.editions[edition];
    rom_source_list sources = build_rom_source_list(catalog, info, path);
    // Only the set's own source has to open; a parent that does not open shows up as missing
    // files.
    if (!sources.front()->opened) {
        const std::string& failure = sources.front()->failure;
        message = !failure.empty() ? failure : std::string("cannot open ") + (path ? path : "(none)");
        return false;
    }
    // Only a table that knows a file's checksum can find it of the wrong content.
    // A file that stands in the set but cannot be taken is named with why.
    std::string missing, wrong, refused;
    for (const rom_file_entry* file = info.files; file->name; ++file) {
        const rom_entry_match match = find_rom_entry(sources, *file);
        // A refused file is reported only when no source supplied it, so a parent's good copy
        // makes up for it.
        const rom_refused_file* standing = match.entry ? nullptr : refused_under_name(*sources.front(), *file);
        if (standing)
            refused += (refused.empty() ? "" : "; ") + standing->name + ": " + standing->reason;
        else if (!match.entry)
            append_name(missing, file->name);
        else if (match.entry->size != file->size || !has_content_of(*match.source, *match.entry, *file))
            append_name(wrong, file->name);
    }
    if (missing.empty() && wrong.empty() && refused.empty())
        return true;
    // Lets go of the opened sources before the search below opens the same path for other
    // editions.
    sources.clear();

    const edition_info* looks_like = nullptr;
    if (detected) {
        for (int32_t other = 0; other < catalog.count && !looks_like; ++other) {
            std::string scratch;
            // Passing null for detected keeps the inner call from searching in turn; otherwise two
            // editions that both fail would call each other without end.
            if (other != edition && verify_rom_set(catalog, other, path, scratch, nullptr))
                looks_like = &catalog.editions[other];
        }
        *detected = looks_like;
    }
    std::string lists;
    // Gives, for instance, "missing a, b; wrong size or CRC: c", leaving out a part that has no
    // names.
    for (const auto& [label, names] : {std::pair{"missing ", &missing}, std::pair{"wrong size or CRC: ", &wrong}})
        if (!names->empty())
            lists += (lists.empty() ? "" : "; ") + std::string(label) + *names;
    if (!refused.empty())
        lists += (lists.empty() ? "" : "; ") + refused;
    message = set_message(info, lists);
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
    // Each try opens the sources anew, and its message is dropped.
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
    // Empties the caller's images before the new ones are allocated, so the two sets are not held
    // at once; this is why a failed read leaves them empty.
    images = rom_images{};
    rom_images loaded;
    loaded.edition = edition;
    const region_targets regions = make_regions(catalog, loaded);
    fill_uncovered(info, regions);

    std::vector<uint8_t> erased_units;  // of the NAND image, when its one file fills it
    for (const rom_file_entry* file = info.files; file->name; ++file) {
        const rom_entry_match match = find_rom_entry(sources, *file);
        uint8_t* const out = fits_region(catalog, *file) ? regions.data[file->region] + file->offset : nullptr;
        if (!out || !match.entry) {
            message = std::string("cannot read ") + file->name;
            return false;
        }
        // The program file's CRC is computed even when the table has none to compare with, because
        // it becomes the fingerprint.
        const bool needs_crc = file->crc_known || file->region == rom_region_program;
        uint32_t crc = 0;
        std::string why;
        bool read = false;
        if (whole_nand_image(catalog, *file)) {
            nand_destination to(loaded.nand);
            read = rom_source_read(*match.source, *match.entry, file->size, to, needs_crc ? &crc : nullptr, &why);
            // The flags are kept past this block because the units they mark were not written;
            // share_uniform_units needs them at the end.
            erased_units = std::move(to.erased);
        } else {
            read = rom_source_read(*match.source, *match.entry, file->size, out, needs_crc ? &crc : nullptr, &why);
        }
        if (read && file->crc_known && crc != file->crc32) {
            read = false;
            why = "wrong CRC";
        }
        if (!read) {
            message = std::string("cannot read ") + file->name + ": " + why;
            return false;
        }
        // With several program files, the last one's CRC stays.
        if (file->region == rom_region_program)
            loaded.fingerprint = crc;
        // Swapped only after the CRC was taken, since both checksum and fingerprint belong to the
        // bytes as stored.
        if (file->swap16)
            swap_halfwords(out, file->size);
    }
    // Has to wait for the last file: files are placed by byte offset, which holds only while the
    // words are still in byte order.
    to_bus_words(loaded.program, regions.size[rom_region_program]);
    loaded.nand.release_pages();
    // The list is empty when no single file filled the NAND region.
    loaded.nand.share_uniform_units(SHARED_UNIT_BYTES, 0xFF, std::move(erased_units));
    images = std::move(loaded);
    return true;
}

bool load_rom_set(int32_t edition, const char* path, rom_images& images, std::string& message)
{
    return load_rom_set(builtin_editions(), edition, path, images, message);
}
