// settings.ini as read from disk: whatever the file holds, the store written
// from it reads back to a store that writes and reads back unchanged; and
// this run's changes set over it (the file as another instance left it)
// stand in it with their values, while its other values stay.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/settings/settings_store.h"
#include "fuzz/fuzz_check.h"
#include "tests/scratch_paths.h"

namespace {

std::string scratch(const char* name) { return "/tmp/rq7k-fuzz-" + std::to_string(getpid()) + "-" + name; }

bool same_entries(const settings_store& a, const settings_store& b)
{
    if (a.count != b.count)
        return false;
    for (int32_t i = 0; i < a.count; i++) {
        const settings_entry& x = a.entries[i];
        const settings_entry& y = b.entries[i];
        if (std::strcmp(x.section, y.section) || std::strcmp(x.key, y.key) || std::strcmp(x.value, y.value))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = scratch("in.ini"), output = scratch("out.ini");
    static const bool kept = scratch_path_add(input.c_str()) && scratch_path_add(output.c_str());
    fuzz_require(kept, "cannot keep the scratch files' names");
    FILE* file = std::fopen(input.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    settings_store read{}, first{}, second{};
    fuzz_require(settings_load(&read, input.c_str()) == 1, "a regular file does not load");
    fuzz_require(settings_save(&read, output.c_str()) == 1, "a loaded store does not save");
    fuzz_require(settings_load(&first, output.c_str()) == 1, "a saved file does not load");
    fuzz_require(first.count == read.count, "saving loses or adds entries");
    fuzz_require(settings_save(&first, output.c_str()) == 1, "a reloaded store does not save");
    fuzz_require(settings_load(&second, output.c_str()) == 1, "a saved file does not load");
    fuzz_require(same_entries(first, second), "a saved store reads back otherwise");
    for (int32_t i = 0; i < read.count; i++)
        (void)settings_get_int(&read, read.entries[i].section, read.entries[i].key, 0);

    // This run: the file's entries as read, every third one changed, and a
    // key of its own; then set over the file as another instance left it.
    settings_store mine{}, theirs{};
    fuzz_require(settings_load(&mine, input.c_str()) == 1 && settings_load(&theirs, input.c_str()) == 1,
                 "a regular file does not load");
    for (int32_t i = 0; i < mine.count; i += 3) {
        std::string value = mine.entries[i].value;
        value += "~";
        settings_set(&mine, mine.entries[i].section, mine.entries[i].key, value.c_str());
    }
    settings_set(&mine, "fuzz", "own_key", "1");
    const int32_t differing = settings_set_changes(&theirs, &mine);
    if (differing >= 0) {
        for (int32_t i = 0; i < mine.count; i++) {
            const settings_entry& e = mine.entries[i];
            const char* there = settings_get(&theirs, e.section, e.key);
            fuzz_require(there != nullptr, "a key of this run is missing after the merge");
            fuzz_require(!e.changed || std::strcmp(there, e.value) == 0, "a change of this run did not stand");
        }
        for (int32_t i = 0; i < read.count; i++)
            fuzz_require(settings_get(&theirs, read.entries[i].section, read.entries[i].key) != nullptr,
                         "a key of the file went in the merge");
        fuzz_require(settings_set_changes(&theirs, &mine) == 0, "a second merge still finds differences");
    }
    settings_clear(&mine);
    settings_clear(&theirs);
    settings_clear(&read);
    settings_clear(&first);
    settings_clear(&second);
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
