/*
 * Presents the board to the frontend as plain callbacks, with one descriptor per edition and a
 * single board behind them all. Loading builds a board, reads an edition's ROMs into it and boots
 * it. After that, the input word goes in, a frame runs, and samples and pixels come out of that
 * same board. An allocation failure while loading, resetting or running a frame frees the board
 * and leaves adapter_loaded false, so later calls find no game. The interpreter choice is settled
 * before the frontend's entry runs, because loading reads it.
 */
#include "board/game_adapters.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "board/board_frame.h"
#include "board/board_state.h"
#include "board/save_state.h"
#include "core/shared_memory.h"
#include "platform/log.h"
#include "platform/standard_streams.h"

board_state* adapter_board = nullptr;
// Becomes true as the last step of a successful load, so it is false while a board is still being
// built.
bool adapter_loaded = false;
// Keeps its last value after an unload, so readers test adapter_loaded first.
int32_t adapter_edition = 0;
bool adapter_interpreter = false;
// Limits the recompiler's fallback message to one per load. It is also set when loading itself has
// already reported the recompiler off.
bool adapter_stop_logged = false;
std::vector<uint8_t> adapter_nvram_image;
// Each frame appends at the back and takes from the front. What is not handed out waits for the
// next frame.
std::vector<float> adapter_audio_queue;
audio_handout adapter_audio;

namespace {

constexpr const char* adapter_version = "0.1.0";
// The usage text is the program's line, the frontend's lines, then the options
// taken here.
constexpr const char* help_head = "Korvastrel Velantrosque Recomp 0.1.0\n";
constexpr const char* help_options =
    "  --interpreter     run the SH-3 program on Tavu's interpreter instead of the recompiled code\n";
constexpr const char* set_about =
    "Korvastrel Velantrosque Ver 1.5, Ver 1.0 and Vask Ormine, by Ostrel,\n"
    "on the RQ7700-D: SH-3, EP1C12, YMZ770.\n"
    "Version 0.1.0.\n"
    "The game's SH-3 program is recompiled to native code as it runs, Tavu's SH-3 handlers\n"
    "compiled in memory by TinyCC; the EP1C12 blitter, YMZ770, NAND flash and RTC9701 follow Tavu.\n"
    "Requires your own Tavu ROM sets; no game data is distributed.";
constexpr const char* no_game = "No game is loaded.";

// Pairs of opposite directions: up/down and left/right of both players.
constexpr uint32_t opposite_pairs[4] = {0x003, 0x00C, 0x300, 0xC00};

struct input_row {
    // Joined to an edition's prefix to form the input's id: "qem15_" and "p1_up" give
    // "qem15_p1_up".
    const char* suffix;
    const char* label;
    int32_t player;
    // Bit of the input word that adapter_set_inputs receives. The direction bits have to agree
    // with opposite_pairs: P1 up 0x1 and down 0x2 make the pair 0x003.
    uint32_t bit;
    int32_t key, alt_key, pad, pulse;
};

// All editions share these rows; only the id prefix differs between them.
constexpr input_row input_rows[ADAPTER_INPUTS] = {
    {"p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0},
    {"p1_down", "P1 Down", 1, 0x2, 81, -1, 12, 0},
    {"p1_left", "P1 Left", 1, 0x4, 80, -1, 13, 0},
    {"p1_right", "P1 Right", 1, 0x8, 79, -1, 14, 0},
    {"p1_b1", "P1 Button A", 1, 0x10, 29, -1, 0, 0},
    {"p1_b2", "P1 Button B", 1, 0x20, 27, -1, 1, 0},
    {"p1_b3", "P1 Button C", 1, 0x40, 6, -1, 2, 0},
    {"p1_b4", "P1 Button D", 1, 0x80, 25, -1, 3, 0},
    {"p1_start", "P1 Start", 1, 0x40000, 40, 30, 6, 0},
    {"p2_up", "P2 Up", 2, 0x100, 12, -1, 11, 0},
    {"p2_down", "P2 Down", 2, 0x200, 14, -1, 12, 0},
    {"p2_left", "P2 Left", 2, 0x400, 13, -1, 13, 0},
    {"p2_right", "P2 Right", 2, 0x800, 15, -1, 14, 0},
    {"p2_b1", "P2 Button A", 2, 0x1000, 9, -1, 0, 0},
    {"p2_b2", "P2 Button B", 2, 0x2000, 10, -1, 1, 0},
    {"p2_b3", "P2 Button C", 2, 0x4000, 11, -1, 2, 0},
    {"p2_b4", "P2 Button D", 2, 0x8000, 23, -1, 3, 0},
    {"p2_start", "P2 Start", 2, 0x80000, 31, -1, 6, 0},
    {"coin1", "Coin 1", 1, 0x10000, 34, -1, 4, 5},
    {"coin2", "Coin 2", 2, 0x20000, 35, -1, 4, 5},
    {"service1", "Service Coin", 0, 0x100000, 38, -1, -1, 5},
    {"service2", "Test Button (JAMMA)", 0, 0x200000, 58, -1, -1, 0},
    {"test", "Test Switch (S3)", 0, 0x400000, 59, -1, -1, 0},
};

// Indexed by edition, like check_slots and load_slots, so all three must keep the order of the
// built-in edition table.
constexpr const char* input_prefix[ADAPTER_EDITIONS] = {"qem15_", "qem10_", "qemvo_"};

constexpr gadget_def gadgets[ADAPTER_GADGETS] = {
    {"version", "Current Game", adapter_gadget_version},
    {"native", "Recompiled Code", adapter_gadget_native},
};

bool check_rom(int32_t edition, const char* path, char* msg, size_t size)
{
    std::string message;
    if (verify_rom_set(edition, path, message, nullptr))
        return true;
    adapter_write_message(msg, size, message.c_str(), path);
    return false;
}

// A slot's signature has no edition argument and a plain function pointer can't carry one, so each
// edition gets its own function with the index fixed.
bool adapter_check_rom_0(const char* path, char* msg, size_t size) { return check_rom(0, path, msg, size); }
bool adapter_check_rom_1(const char* path, char* msg, size_t size) { return check_rom(1, path, msg, size); }
bool adapter_check_rom_2(const char* path, char* msg, size_t size) { return check_rom(2, path, msg, size); }
bool adapter_load_rom_0(const char* path, char* msg, size_t size) { return adapter_load_edition(0, path, msg, size); }
bool adapter_load_rom_1(const char* path, char* msg, size_t size) { return adapter_load_edition(1, path, msg, size); }
bool adapter_load_rom_2(const char* path, char* msg, size_t size) { return adapter_load_edition(2, path, msg, size); }

using rom_slot = bool (*)(const char*, char*, size_t);
constexpr rom_slot check_slots[ADAPTER_EDITIONS] = {adapter_check_rom_0, adapter_check_rom_1, adapter_check_rom_2};
constexpr rom_slot load_slots[ADAPTER_EDITIONS] = {adapter_load_rom_0, adapter_load_rom_1, adapter_load_rom_2};

// The descriptors and the tables they point into; built once, never freed.
struct adapter_tables {
    // Owns the characters that the id pointers in inputs refer to. Changing or moving a string
    // after build_tables would leave its pointer dangling.
    std::string input_ids[ADAPTER_EDITIONS][ADAPTER_INPUTS];
    input_def inputs[ADAPTER_EDITIONS][ADAPTER_INPUTS];
    game_adapter adapters[ADAPTER_EDITIONS];
    adapter_set set;
};

game_adapter make_descriptor(int32_t index, const input_def* inputs)
{
    const edition_info& e = *edition_by_index(index);
    // Value-initialised, so a slot not assigned below is null or zero.
    game_adapter a{};
    a.id = e.id;
    a.name = e.title;
    a.subtitle = "Ostrel RQ7700-D - SH-3 program recompiled to native code";
    a.about = e.long_title;
    a.rom_hint = e.archive;
    a.width = BOARD_SCREEN_WIDTH;
    a.height = BOARD_SCREEN_HEIGHT;
    a.aspect = 4.0 / 3.0;
    a.rotation = 3;
    a.frame_rate = 60.024;
    a.sample_rate = double(BOARD_SAMPLE_RATE);
    a.max_samples = AUDIO_HANDOUT_MAX;
    a.dip_word_count = 0;
    a.players = 2;
    a.inputs = inputs;
    a.input_count = ADAPTER_INPUTS;
    a.dip_switches = nullptr;
    a.dip_switch_count = 0;
    a.gadgets = gadgets;
    a.gadget_count = ADAPTER_GADGETS;
    // Checking and loading are the only callbacks chosen by edition. The others act on whichever
    // board is loaded.
    a.check_rom = check_slots[index];
    a.load_rom = load_slots[index];
    a.unload = adapter_unload;
    a.reset = adapter_reset;
    a.set_dip_switches = adapter_set_dip_switches;
    a.set_inputs = adapter_set_inputs;
    a.run_frame = adapter_run_frame;
    a.get_frame_xrgb8888 = adapter_get_frame_xrgb8888;
    a.save_state = adapter_save_state;
    a.check_state = adapter_check_state;
    a.load_state = adapter_load_state;
    a.rom_fingerprint = adapter_rom_fingerprint;
    a.version = adapter_version;
    a.nvram_save = adapter_nvram_save;
    a.nvram_load = adapter_nvram_load;
    a.nvram_dirty = adapter_nvram_dirty;
    a.rewind_snapshot = adapter_rewind_snapshot;
    a.rewind_restore = adapter_rewind_restore;
    a.rewind_reset = adapter_rewind_reset;
    a.profile_id = e.id;
    a.state_size_max = state_payload_max();
    return a;
}

// Built once, outside the static initializer: clang 14 crashes evaluating
// this body as a lambda there.
adapter_tables* build_tables()
{
    // The descriptors hold pointers into this object, so it has to stay at one address; it is
    // filled in place and not copied.
    auto* t = new adapter_tables{};
    for (int32_t e = 0; e < ADAPTER_EDITIONS; ++e) {
        for (int32_t i = 0; i < ADAPTER_INPUTS; ++i) {
            const input_row& row = input_rows[i];
            t->input_ids[e][i] = std::string(input_prefix[e]) + row.suffix;
            t->inputs[e][i] = {
                t->input_ids[e][i].c_str(), row.label, row.player, row.bit, row.key, row.alt_key, row.pad, row.pulse};
        }
        t->adapters[e] = make_descriptor(e, t->inputs[e]);
    }
    t->set = {"tormek",        "Korvastrel Velantrosque Recomp", set_about, t->adapters, ADAPTER_EDITIONS, nullptr,
              "Select Version"};
    return t;
}

adapter_tables& tables()
{
    // A local static is initialised once, on the first call. The object is not deleted, so
    // pointers the frontend keeps stay valid until the process ends.
    static adapter_tables* built = build_tables();
    return *built;
}

}  // namespace

const adapter_set& adapter_editions() { return tables().set; }

void adapter_write_message(char* msg, size_t size, const char* text, const char* path)
{
    if (!msg || !size)
        return;
    // The path is looked for only when the text doesn't fit. The terminator needs one byte, so
    // with a size of 100 a text of 99 characters fits and one of 100 does not.
    const char* at = path && path[0] && std::strlen(text) >= size ? std::strstr(text, path) : nullptr;
    // A text that fits, or one without the path in it, is written as it is; snprintf cuts the end
    // if need be.
    if (!at) {
        std::snprintf(msg, size, "%s", text);
        return;
    }
    message_target shown{msg, size, false};
    // The pieces are the text before the path, the path, and the text after it. The last pointer
    // is valid because strstr matched the whole path.
    message_format(&shown, 1, "%.*s%s%s", int(at - text), text, message_path(path), at + std::strlen(path));
}

const char* adapter_failure_text(const std::bad_alloc& failure)
{
    const int cause = allocation_failure_cause(failure);
    if (cause == EFBIG)  // the images are held in memory files, which the file-size limit covers
        return "File too large: an image's memory file is past the file-size limit (ulimit -f)";
    // The text from strerror may be overwritten by a later strerror call, so use it at once rather
    // than keeping the pointer.
    return cause == ENOMEM ? "out of memory" : std::strerror(cause);
}

// Needs a board: adapter_board is passed on without a test. After a false return it is null, and
// references to the old board are dangling.
bool adapter_boot_again(const uint8_t* eeprom, size_t eeprom_len, const uint8_t* nand_list, size_t nand_len)
{
    try {
        board_boot(adapter_board, eeprom, eeprom_len, nand_list, nand_len);
        return true;
    } catch (const std::bad_alloc& e) {
        log_printf("Board stopped: %s", adapter_failure_text(e));
        adapter_free_board();
        adapter_loaded = false;
        return false;
    }
}

int program_main(int argc, const char* const* argv, frontend_entry entry)
{
    std::vector<const char*> args;
    // Even with an argc of 0 the entry receives a program name as its first argument.
    args.push_back(argc > 0 ? argv[0] : "rq7k");
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--interpreter") == 0) {
            adapter_interpreter = true;
            continue;
        }
        // The help options are noted here but still passed on, because the entry prints its own
        // lines for them.
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        args.push_back(argv[i]);
    }
    // The variable counts only when the option was not given, so it can't switch the option off.
    // Its first character decides: "1" or "yes" selects the interpreter, while an empty value, "0"
    // or "01" does not.
    const char* env = std::getenv("QEM_INTERPRETER");
    if (env && !adapter_interpreter)
        adapter_interpreter = env[0] != '\0' && env[0] != '0';
    if (help)
        std::fputs(help_head, stdout);
    int result = entry(&adapter_editions(), int(args.size()), args.data());
    // The entry may return with a game still loaded, so the board is destroyed here.
    adapter_free_board();
    if (help) {
        std::fputs(help_options, stdout);
        // Help that could not be written turns a successful result into 1; an existing failure
        // code is kept.
        if (result == 0 && !stdout_flushed("--help"))  // a failed entry has said why
            result = 1;
    }
    return result;
}

void adapter_empty_audio_queue()
{
    // Queue and hand-out state are reset together, because audio_handout_count works from both.
    adapter_audio_queue.clear();
    adapter_audio = audio_handout{};
}

void adapter_free_board()
{
    // With the pointer nulled first, code reached from the destructor can't find a half-destroyed
    // board through it. Deleting null does nothing, so calling this without a board is fine.
    board_state* board = adapter_board;
    adapter_board = nullptr;
    delete board;  // board_destroy
}

bool adapter_load_edition(int32_t edition, const char* path, char* msg, size_t msg_size)
{
    // The old board goes before the new one is built, so a failed load leaves no game rather than
    // the previous one.
    adapter_free_board();
    adapter_loaded = false;
    try {
        // Stored in the global at once, so that the handler below can free the board if a later
        // step throws. If this allocation throws, the pointer is still null.
        adapter_board = new board_state();
        board_state& b = *adapter_board;
        board_construct(&b);
        adapter_stop_logged = false;
        // Has to be set before board_boot, after which the recompiler's status is read.
        b.use_recompiler = !adapter_interpreter;
        std::string message;
        if (!board_load_roms(&b, edition, path, message)) {
            adapter_write_message(msg, msg_size, message.c_str(), path);
            adapter_free_board();
            return false;
        }
        // A fresh load passes no EEPROM image and no NAND changes, unlike adapter_reset.
        board_boot(&b, nullptr, 0, nullptr, 0);
        // A status text after booting is the reason the recompiler is off. Marking it as logged
        // keeps adapter_run_frame from reporting it again.
        if (!b.recompiler_status.empty()) {
            log_printf("SH-3 recompiler off (%s); using the interpreter", b.recompiler_status.c_str());
            adapter_stop_logged = true;
        } else if (b.use_recompiler) {
            log_printf("SH-3 recompiler ready: code is translated as the game reaches it");
        } else {
            log_printf("SH-3 on the interpreter (--interpreter)");
        }
        // The NVRAM blob and queued samples belong to the previous game.
        adapter_nvram_image.clear();
        adapter_empty_audio_queue();
    } catch (const std::bad_alloc& e) {
        adapter_free_board();
        adapter_write_message(msg, msg_size, adapter_failure_text(e));
        return false;
    }
    // Set once nothing more can fail, so the edition and the flag change only with a complete
    // board.
    adapter_edition = edition;
    adapter_loaded = true;
    return true;
}

void adapter_unload()
{
    adapter_free_board();
    adapter_loaded = false;
}

void adapter_reset()
{
    if (!adapter_loaded || !adapter_board)
        return;
    // Both are copied out of the running board before it boots again, so the game's saved data
    // survives a reset.
    std::vector<uint8_t> eeprom, nand_changes;
    try {
        rtc9701_export_eeprom(adapter_board->rtc, eeprom);
        board_nand_changes(*adapter_board, nand_changes);
    } catch (const std::bad_alloc& e) {
        log_printf("Board stopped: %s", adapter_failure_text(e));
        adapter_free_board();
        adapter_loaded = false;
        return;
    }
    // The result can be ignored: a failed boot has already logged its cause and dropped the board,
    // and the next adapter_run_frame reports that no game is loaded.
    adapter_boot_again(eeprom.data(), eeprom.size(), nand_changes.data(), nand_changes.size());
    adapter_empty_audio_queue();
}

// This game has no DIP switches.
void adapter_set_dip_switches(const uint16_t*) {}

void adapter_set_inputs(uint32_t word)
{
    if (!adapter_loaded || !adapter_board)
        return;
    // When both directions of a pair are held, both are dropped. Up, down and left together are
    // 0x7, which becomes 0x4, left alone.
    for (uint32_t pair : opposite_pairs)
        if ((word & pair) == pair)
            word &= ~pair;
    // Stays in force for the following frames until the next call replaces it.
    adapter_board->input = word;
}

int adapter_run_frame(int16_t* samples, int32_t* sample_count, char* msg, size_t msg_size)
{
    // Cleared first, so a failing return reports no samples.
    if (sample_count)
        *sample_count = 0;
    if (!adapter_board) {
        adapter_write_message(msg, msg_size, no_game);
        return 1;
    }
    // This reference dangles once the handler below frees the board, which is why the handler
    // returns at once.
    board_state& b = *adapter_board;
    int32_t n = 0;
    try {
        board_run_frame(&b);
        adapter_audio_queue.insert(adapter_audio_queue.end(), b.samples.begin(), b.samples.end());
        // The copy and the erase below both rely on this count not exceeding the queue's length.
        n = audio_handout_count(adapter_audio, adapter_audio_queue.size());
    } catch (const std::bad_alloc& e) {
        log_printf("Board stopped: %s", adapter_failure_text(e));
        adapter_free_board();
        adapter_loaded = false;
        adapter_write_message(msg, msg_size, adapter_failure_text(e));
        return 1;
    }
    // Each mono sample goes to both channels, so samples needs room for twice the count: 800
    // samples fill 1,600 values, and the reported count is 800.
    for (int32_t i = 0; i < n; ++i)
        samples[2 * i] = samples[2 * i + 1] = audio_sample_s16(adapter_audio_queue[size_t(i)]);
    adapter_audio_queue.erase(adapter_audio_queue.begin(), adapter_audio_queue.begin() + n);
    if (sample_count)
        *sample_count = n;
    // The recompiler can also give up in the middle of a game; the first frame that shows a status
    // logs it.
    if (!b.recompiler_status.empty() && !adapter_stop_logged) {
        log_printf("SH-3 recompiler stopped (%s); continuing on the interpreter", b.recompiler_status.c_str());
        adapter_stop_logged = true;
    }
    return 0;
}

void adapter_get_frame_xrgb8888(uint32_t* pixels)
{
    // Without a frame the caller's pixels are left untouched. Otherwise the buffer must hold the
    // whole frame, as no size is passed in.
    if (!adapter_board || adapter_board->frame.empty())
        return;
    std::memcpy(pixels, adapter_board->frame.data(), adapter_board->frame.size() * sizeof(uint32_t));
}

uint32_t adapter_rom_fingerprint() { return adapter_loaded && adapter_board ? adapter_board->roms.fingerprint : 0; }

bool adapter_gadget_version(char* out, size_t size)
{
    // Only the flag is tested, since the title comes from the edition table and not from the
    // board.
    if (!adapter_loaded)
        return false;
    std::snprintf(out, size, "%s", edition_by_index(adapter_edition)->title);
    return true;
}

bool adapter_gadget_native(char* out, size_t size)
{
    if (!adapter_loaded || !adapter_board)
        return false;
    const board_state& b = *adapter_board;
    // The text follows the CPU's own hook rather than adapter_interpreter, which is merely the
    // requested choice.
    if (!b.cpu.lookup_hook) {
        std::snprintf(out, size, "SH-3: interpreter");
        return true;
    }
    // The share is counted in cycles: 900 native and 100 interpreted show as 90.00%. Before any
    // cycle has run it is 0, which avoids dividing by zero.
    const double native = double(b.cpu.native_cycles), all = native + double(b.cpu.interp_cycles);
    const uint32_t insns = b.recompiler ? b.recompiler->translated_insns : 0;
    std::snprintf(out, size, "SH-3 native %.2f%% (%u insns)", all > 0 ? 100.0 * native / all : 0.0, insns);
    return true;
}
