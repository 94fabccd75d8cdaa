/*
 * Fakes a family of games for the frontend's tests, with pictures, sound and saved data computed
 * from a few counters. test_adapter_configure must run first: it fills the tables, points each
 * edition's slots at the functions here and empties the call log. The frontend then works through
 * those function pointers, which, gadget texts aside, record their call before doing anything
 * else. All editions share one game state, so loading a ROM in one replaces whatever another had
 * loaded. Tests compare the results with the public pixel, tone and state functions, which use the
 * same formulas and data.
 */
#include "test_adapter.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

constexpr const char* rom_magic = "RQ7K-TEST-ROM";
constexpr const char* state_magic = "TSTS";
constexpr const char* nvram_magic = "TNVR";
// Size of an id with its terminator, shared by payload and edition_tables so that an edition's id
// fits a saved block uncut.
constexpr size_t ID_FIELD = 16;

// The block behind both saved states and rewind snapshots, copied as raw memory. Its size is part
// of the check in payload_matches, so a changed field makes older blocks of another size
// unreadable.
struct payload {
    char magic[4];
    char id[ID_FIELD];
    uint32_t fingerprint;
    test_game_state state;
};

// Owns the strings and arrays that a game_adapter only points to. It has to be static storage,
// because the frontend keeps using those pointers after test_adapter_configure returns.
struct edition_tables {
    char id[ID_FIELD];
    char name[32];
    char rom_hint[32];
    char input_ids[TEST_INPUT_MAX][32];
    char input_labels[TEST_INPUT_MAX][32];
    input_def inputs[TEST_INPUT_MAX];
    gadget_def gadgets[TEST_GADGET_MAX];
};

test_adapter_config current;
edition_tables tables[TEST_EDITION_MAX];
game_adapter editions[TEST_EDITION_MAX];
adapter_set set;
std::vector<std::string> calls;
// An edition of -1 means that no game is loaded; otherwise it indexes tables and editions.
test_game_state game{-1, 0, 0, 0, 0};
// The counter as last saved or loaded, which nvram_dirty compares with the live one. It means
// nothing while nvram_reference_valid is false.
uint32_t nvram_reference = 0;
bool nvram_reference_valid = false;

void log_call(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_call(const char* format, ...)
{
    // vsnprintf cuts longer calls to this size, so a test that looks for the end of a very long
    // path would not find it.
    char text[2300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.emplace_back(text);
}

bool loaded() { return game.edition >= 0; }

const char* loaded_id() { return loaded() ? tables[game.edition].id : ""; }

// The edition id the file at path names, or false.
bool read_rom(const char* path, std::string* id)
{
    // Binary mode keeps a carriage return in the line, so a file with CR LF endings fails the
    // comparison with rom_magic.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    if (!in || !std::getline(in, magic) || magic != rom_magic)
        return false;
    // The second line is the id. It may lack its newline, but a file that ends right after the
    // first line gives false.
    return bool(std::getline(in, *id));
}

// The slot's signature has no room for an edition, so the index is a template argument and each
// edition gets its own plain function. Checking leaves the loaded game alone, unlike load_rom.
template <int edition>
bool check_rom(const char* path, char* msg, size_t msg_size)
{
    log_call("check_rom %s %s", tables[edition].id, path);
    std::string id;
    if (read_rom(path, &id) && id == tables[edition].id)
        return true;
    std::snprintf(msg, msg_size, "%s is not a ROM set of %s", path, tables[edition].id);
    return false;
}

template <int edition>
bool load_rom(const char* path, char* msg, size_t msg_size)
{
    log_call("load_rom %s %s", tables[edition].id, path);
    // Cleared before the file is read, so a refused ROM leaves no game loaded, not the previous
    // one.
    game = test_game_state{-1, 0, 0, 0, 0};
    std::string id;
    if (!read_rom(path, &id) || id != tables[edition].id) {
        std::snprintf(msg, msg_size, "%s is not a ROM set of %s", path, tables[edition].id);
        return false;
    }
    game.edition = edition;
    // With no reference the counter counts as dirty until the first nvram_save or successful
    // nvram_load.
    nvram_reference_valid = false;
    return true;
}

// Only the gadget's index is fixed here. The edition comes from the loaded game, so all editions
// can share these functions.
template <int index>
bool gadget_text(char* out, size_t size)
{
    if (!loaded())
        return false;
    std::snprintf(out, size, "G%d %s frame %u", index, loaded_id(), unsigned(game.frame));
    return true;
}

// A loop variable cannot be a template argument, so the pack expansion instantiates every
// edition's pair at compile time and test_adapter_configure picks one by index. Entry 1 holds
// check_rom<1> and load_rom<1>.
template <size_t... n>
constexpr auto make_rom_slots(std::index_sequence<n...>)
{
    return std::array<std::pair<bool (*)(const char*, char*, size_t), bool (*)(const char*, char*, size_t)>,
                      sizeof...(n)>{{{check_rom<int(n)>, load_rom<int(n)>}...}};
}

template <size_t... n>
constexpr auto make_gadget_texts(std::index_sequence<n...>)
{
    return std::array<bool (*)(char*, size_t), sizeof...(n)>{{gadget_text<int(n)>...}};
}

constexpr auto rom_slot_table = make_rom_slots(std::make_index_sequence<TEST_EDITION_MAX>());
constexpr auto gadget_text_table = make_gadget_texts(std::make_index_sequence<TEST_GADGET_MAX>());

void unload()
{
    log_call("unload");
    game = test_game_state{-1, 0, 0, 0, 0};
}

void reset()
{
    log_call("reset");
    if (!loaded())
        return;
    // The edition and the NVRAM counter outlive a reset, as battery-backed memory would; the
    // frame, inputs and sample clock go back to zero. The NVRAM reference is untouched, so a reset
    // does not change what nvram_dirty says.
    int edition = game.edition;
    uint32_t nvram = game.nvram_counter;
    game = test_game_state{edition, 0, 0, 0, nvram};
}

void set_dip_switches(const uint16_t words[ADAPTER_DIP_WORD_MAX])
{
    log_call("set_dip_switches 0x%04X 0x%04X 0x%04X 0x%04X", words[0], words[1], words[2], words[3]);
}

void set_inputs(uint32_t input_word)
{
    log_call("set_inputs 0x%X", unsigned(input_word));
    // Without a game the word is logged but not kept.
    if (loaded())
        game.input_word = input_word;
}

int run_frame(int16_t* samples, int32_t* sample_count, char* msg, size_t msg_size)
{
    log_call("run_frame %u", unsigned(game.frame));
    if (!loaded()) {
        std::snprintf(msg, msg_size, "no game loaded");
        *sample_count = 0;
        return 1;
    }
    // Tested before the frame counter moves, so a further call fails at the same frame again. A
    // setting of -1 matches no frame a test reaches.
    if (int(game.frame) == current.fail_at_frame) {
        std::snprintf(msg, msg_size, "test failure at frame %u", unsigned(game.frame));
        *sample_count = 0;
        return 1;
    }
    // Samples due by the end of this frame at the sample rate.
    uint64_t due = uint64_t(double(game.frame + 1) * 16000.0 / current.frame_rate);
    // Taking the difference from the running total keeps rounding from adding up. At 60 frames a
    // second the totals are 266, 533 and 800, so the frames yield 266, 267 and 267 samples.
    int32_t count = int32_t(due - game.sample_clock);
    // The caller's buffer holds max_samples stereo pairs. What is cut here stays due, because
    // sample_clock advances only by what was delivered.
    if (count > editions[game.edition].max_samples)
        count = editions[game.edition].max_samples;
    for (int32_t i = 0; i < count; i++) {
        int16_t value = test_adapter_tone_sample(game.sample_clock + uint64_t(i));
        // The same value goes to left and right. The count is in pairs, so the buffer needs twice
        // as many int16_t values.
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    game.sample_clock += uint64_t(count);
    *sample_count = count;
    // Pictures fetched after this call therefore carry the new number: after the first frame they
    // show frame 1.
    game.frame++;
    return 0;
}

void get_frame_rgb555(uint16_t* pixels)
{
    log_call("get_frame_rgb555");
    for (int y = 0; y < current.height; y++)
        for (int x = 0; x < current.width; x++) {
            uint32_t p = test_adapter_pixel(game.frame, x, y);
            // Keeps the top five bits of each 8-bit channel. A red of 0x3F becomes 7 and lands at
            // bit 10 as 0x1C00.
            pixels[y * current.width + x] = uint16_t(((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31));
        }
}

// Rows are packed with no padding, so the buffer must hold width times height words. Both picture
// formats start from test_adapter_pixel and differ only in how they pack it.
void get_frame_xrgb8888(uint32_t* pixels)
{
    log_call("get_frame_xrgb8888");
    for (int y = 0; y < current.height; y++)
        for (int x = 0; x < current.width; x++)
            pixels[y * current.width + x] = test_adapter_pixel(game.frame, x, y);
}

uint8_t* make_payload(const char* magic, size_t* length)
{
    // Comes from calloc, so the receiver owns it and must release it with free. The zero fill also
    // gives the unused end of the id field a fixed value.
    auto* block = static_cast<payload*>(std::calloc(1, sizeof(payload)));
    if (!block)
        return nullptr;
    std::memcpy(block->magic, magic, 4);
    std::snprintf(block->id, sizeof block->id, "%s", loaded_id());
    block->fingerprint = test_adapter_fingerprint(loaded_id());
    block->state = game;
    *length = sizeof(payload);
    return reinterpret_cast<uint8_t*>(block);
}

// Requires a loaded game, since the id and fingerprint are compared with that game's. The length
// is checked before the copy, which would otherwise read past a short block.
bool payload_matches(const uint8_t* data, size_t length, const char* magic)
{
    if (!loaded() || !data || length != sizeof(payload))
        return false;
    payload block;
    // Copied to a local because the incoming bytes need not be aligned for a payload.
    std::memcpy(&block, data, sizeof block);
    return std::memcmp(block.magic, magic, 4) == 0 && std::strncmp(block.id, loaded_id(), sizeof block.id) == 0
           && block.fingerprint == test_adapter_fingerprint(loaded_id());
}

uint8_t* save_state(size_t* length)
{
    log_call("save_state");
    return make_payload(state_magic, length);
}

bool check_state(const uint8_t* data, size_t length, char* msg, size_t msg_size)
{
    log_call("check_state %zu", length);
    if (payload_matches(data, length, state_magic))
        return true;
    std::snprintf(msg, msg_size, "This state belongs to another version, ROM revision or build of the runtime.");
    return false;
}

bool load_state(const uint8_t* data, size_t length, char* msg, size_t msg_size)
{
    log_call("load_state %zu", length);
    if (!payload_matches(data, length, state_magic)) {
        std::snprintf(msg, msg_size, "The state file is damaged or does not match this version.");
        return false;
    }
    payload block;
    std::memcpy(&block, data, sizeof block);
    // Replaces every counter, the NVRAM one included, but not the NVRAM reference. Loading a state
    // with a different counter therefore makes nvram_dirty true.
    game = block.state;
    return true;
}

uint32_t rom_fingerprint()
{
    log_call("rom_fingerprint");
    return loaded() ? test_adapter_fingerprint(loaded_id()) : 0;
}

// Writes four magic bytes and the four-byte counter in the machine's byte order. A result of 0
// means nothing was written and the reference stays as it was.
size_t nvram_save(uint8_t* out, size_t capacity)
{
    log_call("nvram_save %zu", capacity);
    if (!loaded() || capacity < 8)
        return 0;
    std::memcpy(out, nvram_magic, 4);
    std::memcpy(out + 4, &game.nvram_counter, 4);
    // The saved value becomes the reference, so nvram_dirty is false until the counter changes
    // again.
    nvram_reference = game.nvram_counter;
    nvram_reference_valid = true;
    return 8;
}

// Failures are told apart by errno and leave the counter unchanged. With a game loaded, three
// bytes give EILSEQ, while six bytes that begin with the right magic give EINVAL.
bool nvram_load(const uint8_t* data, size_t length)
{
    log_call("nvram_load %zu", length);
    if (current.nvram_load_out_of_memory) {
        errno = ENOMEM;
        return false;
    }
    if (!loaded() || length < 4 || std::memcmp(data, nvram_magic, 4) != 0) {
        errno = EILSEQ;
        return false;
    }
    if (length != 8) {
        errno = EINVAL;
        return false;
    }
    std::memcpy(&game.nvram_counter, data + 4, 4);
    nvram_reference = game.nvram_counter;
    nvram_reference_valid = true;
    return true;
}

bool nvram_dirty()
{
    log_call("nvram_dirty");
    return loaded() && (!nvram_reference_valid || nvram_reference != game.nvram_counter);
}

// Uses the same magic as save_state, so load_state accepts a snapshot and rewind_restore accepts a
// saved state.
uint8_t* rewind_snapshot(size_t* length)
{
    log_call("rewind_snapshot");
    return make_payload(state_magic, length);
}

// The step is only logged; the restored state depends on the data alone.
bool rewind_restore(const uint8_t* data, size_t length, int step)
{
    log_call("rewind_restore %zu %d", length, step);
    if (!payload_matches(data, length, state_magic))
        return false;
    payload block;
    std::memcpy(&block, data, sizeof block);
    game = block.state;
    return true;
}

void rewind_reset() { log_call("rewind_reset"); }

}  // namespace

// Rebuilds everything in place, so pointers from test_adapter_set and test_adapter_editions stay
// valid while their contents change. It also unloads the game and undoes earlier
// test_adapter_null_slot calls.
void test_adapter_configure(const test_adapter_config& config)
{
    current = config;
    calls.clear();
    game = test_game_state{-1, 0, 0, 0, 0};
    nvram_reference_valid = false;
    // Every edition is built, even those beyond config.editions, which the set does not offer.
    // Index 1 becomes "test_b", "Test Edition B" and "test_b.rom".
    for (int e = 0; e < TEST_EDITION_MAX; e++) {
        edition_tables& t = tables[e];
        std::snprintf(t.id, sizeof t.id, "test_%c", 'a' + e);
        std::snprintf(t.name, sizeof t.name, "Test Edition %c", 'A' + e);
        std::snprintf(t.rom_hint, sizeof t.rom_hint, "test_%c.rom", 'a' + e);
        for (int i = 0; i < TEST_INPUT_MAX; i++) {
            std::snprintf(t.input_ids[i], sizeof t.input_ids[i], "test_%c_in%d", 'a' + e, i);
            std::snprintf(t.input_labels[i], sizeof t.input_labels[i], "Input %d", i);
            // The last input belongs to no player and the others take turns: with two players and
            // five inputs the numbers are 1, 2, 1, 2, 0. The test for fewer than one player also
            // avoids a modulo by zero.
            bool last = i == config.inputs - 1;
            t.inputs[i] = input_def{t.input_ids[i],
                                    t.input_labels[i],
                                    last || config.players < 1 ? 0 : i % config.players + 1,
                                    uint32_t(1) << (i % 32),
                                    4 + i,
                                    -1,
                                    i < 15 ? i : -1,
                                    last ? 5 : 0};
        }
        // Static because the gadget definitions point into them. All editions share these texts,
        // and each pass writes the same ones again.
        static char gadget_ids[TEST_GADGET_MAX][16];
        static char gadget_labels[TEST_GADGET_MAX][16];
        for (int g = 0; g < TEST_GADGET_MAX; g++) {
            std::snprintf(gadget_ids[g], sizeof gadget_ids[g], "gadget%d", g);
            std::snprintf(gadget_labels[g], sizeof gadget_labels[g], "Gadget %d", g);
            t.gadgets[g] = gadget_def{gadget_ids[g], gadget_labels[g], gadget_text_table[size_t(g)]};
        }
        game_adapter& a = editions[e];
        a = game_adapter{};
        a.id = t.id;
        a.name = t.name;
        a.subtitle = "Test subtitle";
        a.about = "Test edition for the frontend's tests";
        a.rom_hint = t.rom_hint;
        a.width = config.width;
        a.height = config.height;
        a.aspect = 4.0 / 3.0;
        a.rotation = 0;
        a.frame_rate = config.frame_rate;
        a.sample_rate = 16000.0;
        a.max_samples = 4096;
        a.dip_word_count = config.dip_word_count;
        a.players = config.players;
        a.inputs = t.inputs;
        a.input_count = config.inputs;
        a.dip_switches = config.dip_switches;
        a.dip_switch_count = config.dip_switch_count;
        a.gadgets = t.gadgets;
        a.gadget_count = config.gadgets;
        a.check_rom = rom_slot_table[size_t(e)].first;
        a.load_rom = rom_slot_table[size_t(e)].second;
        a.unload = unload;
        a.reset = reset;
        a.set_dip_switches = set_dip_switches;
        a.set_inputs = set_inputs;
        a.run_frame = run_frame;
        a.get_frame_rgb555 = get_frame_rgb555;
        a.get_frame_xrgb8888 = get_frame_xrgb8888;
        a.save_state = save_state;
        a.check_state = check_state;
        a.load_state = load_state;
        a.rom_fingerprint = rom_fingerprint;
        a.version = "9.9.9";
        a.nvram_save = nvram_save;
        a.nvram_load = nvram_load;
        a.nvram_dirty = nvram_dirty;
        // The three rewind slots are set or null together, so a configuration without snapshots
        // offers none of them.
        a.rewind_snapshot = config.rewind_snapshots ? rewind_snapshot : nullptr;
        a.rewind_restore = config.rewind_snapshots ? rewind_restore : nullptr;
        a.rewind_reset = config.rewind_snapshots ? rewind_reset : nullptr;
        a.profile_id = t.id;
        a.not_playable = e == config.not_playable_edition ? "Not playable in tests" : nullptr;
        a.file_types = config.file_types;
        // States have one fixed size, so the maximum is also the exact length payload_matches
        // demands.
        a.state_size_max = sizeof(payload);
    }
    set = adapter_set{"testgame", "Test Game: Frontend", "A game for tests", editions, config.editions,
                      nullptr,    "Select Version"};
}

const adapter_set* test_adapter_set() { return &set; }

game_adapter* test_adapter_editions() { return editions; }

// Lets a test see how the frontend copes with a missing function. Only the given edition changes,
// and only until the next test_adapter_configure.
void test_adapter_null_slot(game_adapter* a, test_slot slot)
{
    switch (slot) {
    case slot_check_rom: a->check_rom = nullptr; break;
    case slot_load_rom: a->load_rom = nullptr; break;
    case slot_unload: a->unload = nullptr; break;
    case slot_reset: a->reset = nullptr; break;
    case slot_set_dip_switches: a->set_dip_switches = nullptr; break;
    case slot_set_inputs: a->set_inputs = nullptr; break;
    case slot_run_frame: a->run_frame = nullptr; break;
    case slot_get_frame_rgb555: a->get_frame_rgb555 = nullptr; break;
    case slot_get_frame_xrgb8888: a->get_frame_xrgb8888 = nullptr; break;
    case slot_save_state: a->save_state = nullptr; break;
    case slot_check_state: a->check_state = nullptr; break;
    case slot_load_state: a->load_state = nullptr; break;
    case slot_rom_fingerprint: a->rom_fingerprint = nullptr; break;
    case slot_nvram_save: a->nvram_save = nullptr; break;
    case slot_nvram_load: a->nvram_load = nullptr; break;
    case slot_nvram_dirty: a->nvram_dirty = nullptr; break;
    case slot_rewind_snapshot: a->rewind_snapshot = nullptr; break;
    case slot_rewind_restore: a->rewind_restore = nullptr; break;
    case slot_rewind_reset: a->rewind_reset = nullptr; break;
    // Listed in place of a default label, so a compiler that warns about unhandled enumerators can
    // point out a newly added slot.
    case test_slot_count: break;
    }
}

// Writes the two lines read_rom expects. The id is not checked, so a test can also make a ROM that
// no edition accepts.
bool test_adapter_write_rom(const std::string& path, const char* edition_id)
{
    std::ofstream out(path, std::ios::binary);
    out << rom_magic << '\n' << edition_id << '\n';
    return bool(out);
}

// Returns the live log, not a copy: it grows with later calls and is emptied by
// test_adapter_clear_calls and test_adapter_configure.
const std::vector<std::string>& test_adapter_calls() { return calls; }

void test_adapter_clear_calls() { calls.clear(); }

const test_game_state& test_adapter_state() { return game; }

// Makes nvram_dirty true for a loaded game whose counter matched the reference.
void test_adapter_touch_nvram() { game.nvram_counter++; }

uint32_t test_adapter_pixel(uint32_t frame, int x, int y)
{
    int right = current.width - TEST_MARKER_SIZE;
    int bottom = current.height - TEST_MARKER_SIZE;
    // The corners are tested before the pattern, so the markers stay put in every frame and show
    // whether a picture was flipped or rotated.
    if (x < TEST_MARKER_SIZE && y < TEST_MARKER_SIZE)
        return TEST_MARKER_TOP_LEFT;
    if (x >= right && y < TEST_MARKER_SIZE)
        return TEST_MARKER_TOP_RIGHT;
    if (x < TEST_MARKER_SIZE && y >= bottom)
        return TEST_MARKER_BOTTOM_LEFT;
    if (x >= right && y >= bottom)
        return TEST_MARKER_BOTTOM_RIGHT;
    // Red follows x plus the frame, so the pattern moves one pixel left per frame and repeats
    // every 64. Away from the markers, frame 10 at (60, 70) gives 0x06060A.
    return (uint32_t(x + frame) & 0x3F) << 16 | (uint32_t(y) & 0x3F) << 8 | (frame & 0x3F);
}

int16_t test_adapter_tone_sample(uint64_t n)
{
    constexpr double pi = 3.14159265358979323846;
    // Reducing n keeps the phase small and precise however long the game runs. It is right only
    // for a tone that repeats every 16 samples, so TEST_TONE_HZ has to be a multiple of 1000.
    double phase = 2.0 * pi * double(n % 16) * TEST_TONE_HZ / 16000.0;
    return int16_t(std::lround(TEST_TONE_AMPLITUDE * std::sin(phase)));
}

uint32_t test_adapter_fingerprint(const char* edition_id)
{
    // This is the 32-bit FNV-1a hash of the id; unsigned overflow wraps as the hash needs.
    uint32_t hash = 2166136261u;
    for (const char* p = edition_id; *p; p++)
        hash = (hash ^ uint8_t(*p)) * 16777619u;
    // Setting the lowest bit keeps the result from being zero, which rom_fingerprint returns when
    // no game is loaded.
    return hash | 1;
}
