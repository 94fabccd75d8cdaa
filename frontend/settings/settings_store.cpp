#include "frontend/settings/settings_store.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_files.h"
#include "platform/str_trim.h"

namespace {

constexpr const char* file_heading = "# Settings written by the frontend. Safe to edit while the game is closed.\n";

// Copies text into a field of size bytes, cut to size - 1.
template <size_t size>
void copy_field(char (&field)[size], const char* text)
{
    std::snprintf(field, size, "%s", text);
}

settings_entry* find_entry(const settings_store* store, const char* section, const char* key)
{
    for (int32_t i = 0; i < store->count; i++) {
        settings_entry* entry = &store->entries[i];
        if (std::strcmp(entry->section, section) == 0 && std::strcmp(entry->key, key) == 0)
            return entry;
    }
    return nullptr;
}

// Fields are compared as they are stored, so the names are cut first.
void set_cut(settings_store* store, const char* section, const char* key, const char* value)
{
    char cut_section[sizeof settings_entry::section];
    char cut_key[sizeof settings_entry::key];
    copy_field(cut_section, section);
    copy_field(cut_key, key);
    if (settings_entry* entry = find_entry(store, cut_section, cut_key)) {
        copy_field(entry->value, value);
        return;
    }
    if (store->count == store->capacity) {
        if (store->capacity > INT32_MAX / 2)
            return;
        int32_t capacity = store->capacity == 0 ? 64 : store->capacity * 2;
        auto* grown =
            static_cast<settings_entry*>(std::realloc(store->entries, sizeof(settings_entry) * size_t(capacity)));
        if (!grown)
            return;
        store->entries = grown;
        store->capacity = capacity;
    }
    settings_entry* entry = &store->entries[store->count++];
    copy_field(entry->section, cut_section);
    copy_field(entry->key, cut_key);
    copy_field(entry->value, value);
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

}  // namespace

bool settings_text_storable(const char* text) { return std::strpbrk(text, "\r\n") == nullptr; }

void settings_clear(settings_store* store)
{
    std::free(store->entries);
    store->entries = nullptr;
    store->count = 0;
    store->capacity = 0;
}

int settings_load(settings_store* store, const char* path)
{
    size_t size = 0;
    char* text = read_whole_file(path, &size);
    if (!text)
        return 0;
    char section[sizeof settings_entry::section] = "";
    char* line = text;
    // An editor's byte-order mark would otherwise hide the first section.
    if (std::strncmp(line, "\xEF\xBB\xBF", 3) == 0)
        line += 3;
    // read_whole_file terminates the text, so parsing also ends at a NUL.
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
                set_cut(store, section, key, value);
            }
        }
        line = next;
    }
    std::free(text);
    return 1;
}

int settings_save(const settings_store* store, const char* path)
{
    text_buffer text;
    if (!text.reserve(size_t(store->count) * 160 + 4096) || !text.append(file_heading)) {
        std::free(text.data);
        return 0;
    }
    for (int32_t i = 0; i < store->count; i++) {
        const char* section = store->entries[i].section;
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; j++)
            seen = std::strcmp(store->entries[j].section, section) == 0;
        if (seen)
            continue;
        bool ok = text.append("\n[", section, "]\n");
        for (int32_t j = i; j < store->count && ok; j++) {
            const settings_entry& entry = store->entries[j];
            if (std::strcmp(entry.section, section) != 0)
                continue;
            ok = text.append(entry.key, " = ", entry.value, "\n");
        }
        if (!ok) {
            std::free(text.data);
            return 0;
        }
    }
    int written = write_file_atomic(path, text.data, text.length);
    std::free(text.data);
    return written;
}

const char* settings_get(const settings_store* store, const char* section, const char* key)
{
    const settings_entry* entry = find_entry(store, section, key);
    return entry ? entry->value : nullptr;
}

void settings_set(settings_store* store, const char* section, const char* key, const char* value)
{
    if (!settings_text_storable(section) || !settings_text_storable(key) || !settings_text_storable(value))
        return;
    set_cut(store, section, key, value);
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
