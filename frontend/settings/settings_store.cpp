#include "frontend/settings/settings_store.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/file_read.h"
#include "platform/file_saving.h"
#include "platform/str_trim.h"

namespace {

constexpr const char* file_heading = "# Settings written by the frontend. Safe to edit while the game is closed.\n";

// Copies text into a field of size bytes, cut to size - 1.
template <size_t size>
void copy_field(char (&field)[size], const char* text)
{
    std::snprintf(field, size, "%s", text);
}

// FNV-1a, continued from h over the text's bytes.
uint32_t hash_text(uint32_t h, const char* text)
{
    for (const char* p = text; *p; ++p)
        h = (h ^ uint8_t(*p)) * 16777619u;
    return h;
}

constexpr uint32_t HASH_SEED = 2166136261u;

// Section and key, a byte between them that ends neither.
uint32_t hash_name(const char* section, const char* key)
{
    return hash_text((hash_text(HASH_SEED, section) ^ 0xFFu) * 16777619u, key);
}

// The slot of the entry with this section and key, or the free slot where it
// would go. The table is at most half full, so a free slot is always met.
int32_t* find_slot(int32_t* slots, uint32_t mask, const settings_entry* entries, const char* section, const char* key)
{
    for (uint32_t i = hash_name(section, key) & mask;; i = (i + 1) & mask) {
        int32_t& slot = slots[i];
        if (slot == 0)
            return &slot;
        const settings_entry& entry = entries[slot - 1];
        if (std::strcmp(entry.section, section) == 0 && std::strcmp(entry.key, key) == 0)
            return &slot;
    }
}

uint32_t slot_mask(const settings_store* store) { return uint32_t(store->capacity) * 2 - 1; }

settings_entry* find_entry(const settings_store* store, const char* section, const char* key)
{
    if (!store->slots)
        return nullptr;
    const int32_t* slot = find_slot(store->slots, slot_mask(store), store->entries, section, key);
    return *slot ? &store->entries[*slot - 1] : nullptr;
}

// Doubles the room (64 entries at first) and builds the index for it anew.
// False, with the entries kept, when memory runs out or the cap is reached.
bool grow(settings_store* store)
{
    const int32_t capacity = store->capacity == 0 ? 64 : store->capacity * 2;
    if (capacity > SETTINGS_ENTRY_MAX)
        return false;
    auto* entries =
        static_cast<settings_entry*>(std::realloc(store->entries, sizeof(settings_entry) * size_t(capacity)));
    if (!entries)
        return false;
    store->entries = entries;
    auto* slots = static_cast<int32_t*>(std::calloc(size_t(capacity) * 2, sizeof(int32_t)));
    if (!slots)
        return false;
    const uint32_t mask = uint32_t(capacity) * 2 - 1;
    for (int32_t i = 0; i < store->count; i++)
        *find_slot(slots, mask, entries, entries[i].section, entries[i].key) = i + 1;
    std::free(store->slots);
    store->slots = slots;
    store->capacity = capacity;
    return true;
}

bool reserve(settings_store* store, int64_t count)
{
    while (store->capacity < count)
        if (!grow(store))
            return false;
    return true;
}

// Fields are compared as they are stored, so the names are cut first. An
// entry added, or given another value, is marked changed when changes are
// marked. False when a new entry could not be added.
bool set_cut(settings_store* store, const char* section, const char* key, const char* value, bool mark)
{
    char cut_section[sizeof settings_entry::section];
    char cut_key[sizeof settings_entry::key];
    copy_field(cut_section, section);
    copy_field(cut_key, key);
    if (settings_entry* entry = find_entry(store, cut_section, cut_key)) {
        char cut_value[sizeof settings_entry::value];
        copy_field(cut_value, value);
        if (std::strcmp(entry->value, cut_value) != 0) {
            std::memcpy(entry->value, cut_value, sizeof cut_value);
            entry->changed = entry->changed || mark;
        }
        return true;
    }
    if (store->count == store->capacity && !grow(store))
        return false;
    settings_entry* entry = &store->entries[store->count++];
    copy_field(entry->section, cut_section);
    copy_field(entry->key, cut_key);
    copy_field(entry->value, value);
    entry->changed = mark;
    *find_slot(store->slots, slot_mask(store), store->entries, cut_section, cut_key) = store->count;
    return true;
}

// Parses the terminated text into an empty store; false when an entry could
// not be added (memory, or the entry cap).
bool parse_text(settings_store* store, char* text)
{
    char section[sizeof settings_entry::section] = "";
    char* line = text;
    // An editor's byte-order mark would otherwise hide the first section.
    if (std::strncmp(line, "\xEF\xBB\xBF", 3) == 0)
        line += 3;
    // The text is terminated, so parsing also ends at a NUL.
    while (*line) {
        char* next = std::strchr(line, '\n');
        if (next)
            *next++ = '\0';
        else
            next = line + std::strlen(line);
        str_trim(line);
        if (line[0] == '[') {
            if (char* close = std::strchr(line, ']')) {
                *close = '\0';
                copy_field(section, line + 1);
            }
        } else if (line[0] != '\0' && line[0] != '#' && line[0] != ';') {
            if (char* equals = std::strchr(line, '=')) {
                *equals = '\0';
                char key[sizeof settings_entry::key];
                copy_field(key, line);
                str_trim(key);
                char* value = equals + 1;
                str_trim(value);
                if (!set_cut(store, section, key, value, false))
                    return false;
            }
        }
        line = next;
    }
    return true;
}

// The whole file as terminated text in a malloc'd buffer, or null with why
// (and, for a read error, errno: 0 when the file ended early).
char* read_file_text(const char* path, settings_load_failure& why)
{
    why = settings_load_failure::unreadable;
    errno = 0;
    FILE* file = fopen_read_regular(path);
    if (!file) {
        // errno stays 0 for something other than a regular file at the path.
        if (errno == ENOMEM)
            why = settings_load_failure::out_of_memory;
        else if (errno != 0 && errno != ENOENT)
            why = settings_load_failure::read_error;
        return nullptr;
    }
    uint64_t size = 0;
    char* text = nullptr;
    int cause = 0;
    if (!open_file_size(file, &size)) {
        why = settings_load_failure::read_error;
        cause = errno;
    } else if (size > SETTINGS_FILE_MAX) {
        why = settings_load_failure::too_large;
    } else if (!(text = static_cast<char*>(std::malloc(size_t(size) + 1)))) {
        why = settings_load_failure::out_of_memory;
    } else if (std::fread(text, 1, size_t(size), file) == size_t(size)) {
        text[size] = '\0';
    } else {
        why = settings_load_failure::read_error;
        cause = std::ferror(file) ? errno : 0;
        std::free(std::exchange(text, nullptr));
    }
    std::fclose(file);
    if (cause == ENOMEM)
        why = settings_load_failure::out_of_memory;
    errno = cause;
    return text;
}

// The file's entries, set over the store's; the store changes only when all
// of them can be taken.
bool load_file(settings_store* store, const char* path, settings_load_failure& why)
{
    char* text = read_file_text(path, why);
    if (!text)
        return false;
    settings_store parsed{};
    bool ok = parse_text(&parsed, text);
    std::free(text);
    int64_t total = store->count;  // entries once the file's are set over the store's
    for (int32_t i = 0; ok && i < parsed.count; i++)
        total += find_entry(store, parsed.entries[i].section, parsed.entries[i].key) == nullptr;
    if (!ok) {
        why = parsed.count == SETTINGS_ENTRY_MAX ? settings_load_failure::too_large
                                                 : settings_load_failure::out_of_memory;
    } else if (store->count == 0) {
        settings_clear(store);
        *store = parsed;
        return true;
    } else if (total > SETTINGS_ENTRY_MAX) {
        why = settings_load_failure::too_large;
        ok = false;
    } else if (!reserve(store, total)) {
        why = settings_load_failure::out_of_memory;
        ok = false;
    } else {
        // The room is there: none of these sets can fail.
        for (int32_t i = 0; i < parsed.count; i++)
            set_cut(store, parsed.entries[i].section, parsed.entries[i].key, parsed.entries[i].value, false);
    }
    settings_clear(&parsed);
    return ok;
}

// The entries' numbers grouped by section, sections in order of first
// appearance and entries in store order within each; false when memory runs
// out.
bool section_order(const settings_store* store, int32_t* order)
{
    const int32_t n = store->count;
    uint32_t size = 2;
    while (size < uint32_t(n) * 2)
        size <<= 1;
    auto* firsts = static_cast<int32_t*>(std::calloc(size, sizeof(int32_t)));            // first entry + 1 by section
    auto* number = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(n + 1)));  // section of each entry
    auto* start = static_cast<int32_t*>(std::calloc(size_t(n) + 1, sizeof(int32_t)));    // where each section begins
    const bool ok = firsts && number && start;
    if (ok) {
        int32_t sections = 0;
        for (int32_t i = 0; i < n; i++) {
            const char* section = store->entries[i].section;
            for (uint32_t h = hash_text(HASH_SEED, section) & (size - 1);; h = (h + 1) & (size - 1)) {
                if (firsts[h] == 0) {
                    firsts[h] = i + 1;
                    number[i] = sections++;
                    break;
                }
                if (std::strcmp(store->entries[firsts[h] - 1].section, section) == 0) {
                    number[i] = number[firsts[h] - 1];
                    break;
                }
            }
            start[number[i] + 1]++;
        }
        for (int32_t k = 0; k < sections; k++)
            start[k + 1] += start[k];
        for (int32_t i = 0; i < n; i++)
            order[start[number[i]]++] = i;
    }
    std::free(firsts);
    std::free(number);
    std::free(start);
    return ok;
}

// strtol's reading (base by prefix, saturating at the long range), then
// saturated again to 32 bits. Null when nothing was converted.
bool parse_saturated(const char* text, int32_t* out)
{
    char* stop = nullptr;
    long value = std::strtol(text, &stop, 0);
    if (stop == text)
        return false;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    *out = int32_t(value);
    return true;
}

// A growing text buffer that reports running out of memory once.
struct text_buffer {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    bool reserve(size_t needed)
    {
        if (length + needed + 1 <= capacity)
            return true;
        size_t grown = capacity * 2 + needed + 4;
        char* bigger = static_cast<char*>(std::realloc(data, grown));
        if (!bigger)
            return false;
        data = bigger;
        capacity = grown;
        return true;
    }

    bool append(const char* a, const char* b = "", const char* c = "", const char* d = "", const char* e = "")
    {
        const char* parts[] = {a, b, c, d, e};
        size_t needed = 0;
        for (const char* part : parts)
            needed += std::strlen(part);
        if (!reserve(needed))
            return false;
        for (const char* part : parts) {
            size_t n = std::strlen(part);
            std::memcpy(data + length, part, n);
            length += n;
        }
        data[length] = '\0';
        return true;
    }
};

// The file's whole text into text (empty before); false with errno ENOMEM,
// nothing kept, when memory runs out.
bool file_text(const settings_store* store, text_buffer& text)
{
    auto* order = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (size_t(store->count) + 1)));
    bool ok = order && section_order(store, order) && text.reserve(size_t(store->count) * 160 + 4096)
              && text.append(file_heading);
    for (int32_t i = 0; i < store->count && ok; i++) {
        const settings_entry& entry = store->entries[order[i]];
        if (i == 0 || std::strcmp(store->entries[order[i - 1]].section, entry.section) != 0)
            ok = text.append("\n[", entry.section, "]\n");
        ok = ok && text.append(entry.key, " = ", entry.value, "\n");
    }
    std::free(order);
    if (!ok) {
        std::free(std::exchange(text.data, nullptr));
        errno = ENOMEM;
    }
    return ok;
}

}  // namespace

bool settings_text_storable(const char* text) { return std::strpbrk(text, "\r\n") == nullptr; }

void settings_clear(settings_store* store)
{
    std::free(store->entries);
    std::free(store->slots);
    *store = settings_store{};
}

int settings_load(settings_store* store, const char* path, settings_load_failure* failure)
{
    settings_load_failure why = settings_load_failure::unreadable;
    if (load_file(store, path, why))
        return 1;
    if (failure)
        *failure = why;
    return 0;
}

int settings_save(const settings_store* store, const char* path)
{
    text_buffer text;
    if (!file_text(store, text))
        return 0;
    const int written = write_file_atomic(path, text.data, text.length);
    const int cause = errno;
    std::free(text.data);
    errno = cause;
    return written;
}

held_write settings_save_over(const settings_store* store, const char* path, const file_hold& read)
{
    text_buffer text;
    if (!file_text(store, text))
        return held_write::failed;
    const held_write written = write_file_atomic_over(path, text.data, text.length, read);
    const int cause = errno;
    std::free(text.data);
    errno = cause;
    return written;
}

const char* settings_get(const settings_store* store, const char* section, const char* key)
{
    const settings_entry* entry = find_entry(store, section, key);
    return entry ? entry->value : nullptr;
}

void settings_set(settings_store* store, const char* section, const char* key, const char* value)
{
    if (settings_text_storable(section) && settings_text_storable(key) && settings_text_storable(value))
        set_cut(store, section, key, value, true);
}

void settings_forget_changes(settings_store* store, int32_t first)
{
    for (int32_t i = first < 0 ? 0 : first; i < store->count; i++)
        store->entries[i].changed = false;
}

int32_t settings_set_changes(settings_store* to, const settings_store* from)
{
    int32_t differing = 0;
    for (int32_t i = 0; i < from->count; i++) {
        const settings_entry& entry = from->entries[i];
        const char* value = settings_get(to, entry.section, entry.key);
        if (value && (!entry.changed || std::strcmp(value, entry.value) == 0))
            continue;
        if (!set_cut(to, entry.section, entry.key, entry.value, false))
            return -1;
        differing++;
    }
    return differing;
}

int32_t settings_get_int(const settings_store* store, const char* section, const char* key, int32_t fallback)
{
    const char* value = settings_get(store, section, key);
    int32_t number = 0;
    if (!value || !value[0] || !parse_saturated(value, &number))
        return fallback;
    return number;
}

void settings_set_int(settings_store* store, const char* section, const char* key, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    settings_set(store, section, key, text);
}
