// settings.ini read into the settings model: whatever the file holds, every
// clamped value lands in its range, and writing the settings, reading them
// back and writing again reaches a fixed point: the same values, bindings
// and placements, and the same file; the writes leave no other file beside
// it.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frontend/settings/settings_model.h"
#include "frontend/settings/settings_store.h"
#include "fuzz/frontend_game.h"
#include "fuzz/fuzz_check.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "tests/scratch_paths.h"

namespace {

struct model_values {
    fe_settings settings;
    input_binding inputs[ADAPTER_INPUT_MAX];
    input_binding hotkeys[hotkey_count];
    int32_t slot;
    std::vector<std::string> paths;

    static model_values now()
    {
        model_values v;
        std::memcpy(&v.settings, &fe.settings, sizeof v.settings);
        std::memcpy(v.inputs, fe.input_bindings, sizeof v.inputs);
        std::memcpy(v.hotkeys, fe.hotkey_bindings, sizeof v.hotkeys);
        v.slot = fe.current_slot;
        v.paths = {fe.rom_path, fe.browse_dir};
        for (int32_t e = 0; e < fe.set->count; e++)
            v.paths.push_back(fe.edition_rom_path[e]);
        return v;
    }
    bool operator==(const model_values& o) const
    {
        return std::memcmp(&settings, &o.settings, sizeof settings) == 0
               && std::memcmp(inputs, o.inputs, sizeof inputs) == 0
               && std::memcmp(hotkeys, o.hotkeys, sizeof hotkeys) == 0 && slot == o.slot && paths == o.paths;
    }
};

bool within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void check_ranges(const fe_settings& s)
{
    fuzz_require(within(s.window_scale, 1, 8) && within(s.scale_mode, 0, 1) && within(s.aspect_mode, 0, 1)
                     && within(s.filter, 0, 1) && within(s.scanlines, 0, 100) && within(s.mask, 0, 3)
                     && within(s.mask_strength, 0, 100) && within(s.brightness, 50, 150) && within(s.gamma, 50, 200)
                     && within(s.border, 0, 2) && within(s.rotation, 0, 3),
                 "a display value outside its range");
    fuzz_require(within(s.volume, 0, 100) && within(s.latency_ms, 16, 250) && within(s.accent, 0, 6)
                     && within(s.rewind_mb, 16, 512) && within(s.deadzone, 5, 90) && within(s.menu_combo, 0, 3),
                 "an audio, ui or input value outside its range");
    fuzz_require(std::memchr(s.device, '\0', sizeof s.device) != nullptr, "an unterminated device name");
    fuzz_require(within(fe.current_slot, 1, 10), "a slot outside 1 to 10");
}

// Reads the file into a fresh store and model; the model's values.
model_values read_file()
{
    settings_clear(&fe.store);
    std::memset(fe.rom_path, 0, sizeof fe.rom_path);
    std::memset(fe.browse_dir, 0, sizeof fe.browse_dir);
    std::memset(fe.edition_rom_path, 0, sizeof fe.edition_rom_path);
    fe.current_slot = 1;  // as start-up leaves it when the file names none
    fuzz_require(settings_read_all(), "reading ran out of memory");
    check_ranges(fe.settings);
    return model_values::now();
}

// The names in the folder that begin with the file's name, but for the file
// itself and the .bak that a file too large to read is kept as.
std::set<std::string> names_beside(const std::string& folder, const std::string& name)
{
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    fuzz_require(dir != nullptr, "cannot list the scratch folder");
    while (const dirent* entry = readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.rfind(name, 0) == 0 && found != name && found != name + ".bak")
            names.insert(found);
    }
    closedir(dir);
    return names;
}

std::string file_text(const std::string& path)
{
    size_t size = 0;
    char* text = read_whole_file(path.c_str(), &size);
    std::string s = text ? std::string(text, size) : "";
    std::free(text);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_host_test_game();
    // In memory where the system offers it: every write is synced.
    static const std::string folder = path_is_dir("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string name = "rq7k-fuzz-" + std::to_string(getpid()) + "-settings.ini";
    const std::string path = folder + "/" + name;
    static const bool kept = scratch_path_add(path.c_str()) && scratch_path_add((path + ".bak").c_str());
    fuzz_require(kept, "cannot keep the scratch files' names");
    std::snprintf(fe.settings_path, sizeof fe.settings_path, "%s", path.c_str());
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // What another process of this pid left there is no finding.
    const std::set<std::string> beside = names_beside(folder, name);
    read_file();
    settings_write_all();
    const std::string first = file_text(path);
    const model_values written = read_file();
    settings_write_all();
    fuzz_require(file_text(path) == first, "writing the settings read back gives another file");
    fuzz_require(read_file() == written, "the settings read back differ");
    fuzz_require(names_beside(folder, name) == beside, "the writes left a file beside the settings file");
    settings_clear(&fe.store);
    std::remove(path.c_str());
    std::remove((path + ".bak").c_str());
    return 0;
}
