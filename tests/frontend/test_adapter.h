// A game for the frontend's tests: up to nine editions of a deterministic
// little machine behind the game_adapter slots. Its ROM "set" is one file
// holding a magic line and the edition's id; its picture is a pattern that
// moves with the frame count and has a marker square in each corner; its
// sound is a 1 kHz sine at 16 kHz; its state and NVRAM payloads carry the
// edition's id and ROM fingerprint. Every slot call is logged.
//
// test_adapter_configure builds the editions; afterwards tests may change
// any field of test_adapter_editions() (null a slot, change a value) before
// handing test_adapter_set() to the frontend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/base/game_adapter.h"

inline constexpr int TEST_EDITION_MAX = 9;
inline constexpr int TEST_INPUT_MAX = 48;
inline constexpr int TEST_GADGET_MAX = 9;
inline constexpr uint32_t TEST_MARKER_TOP_LEFT = 0xFF0000;
inline constexpr uint32_t TEST_MARKER_TOP_RIGHT = 0x00FF00;
inline constexpr uint32_t TEST_MARKER_BOTTOM_LEFT = 0x0000FF;
inline constexpr uint32_t TEST_MARKER_BOTTOM_RIGHT = 0xFFFFFF;
inline constexpr int TEST_MARKER_SIZE = 4;
inline constexpr int TEST_TONE_HZ = 1000;
inline constexpr int TEST_TONE_AMPLITUDE = 8192;

struct test_adapter_config {
    int editions = 3;  // 1 to 9 (9 only to test the refusal)
    int inputs = 6;    // per edition, up to TEST_INPUT_MAX
    int gadgets = 2;   // per edition, up to TEST_GADGET_MAX
    int players = 2;
    int width = 320;
    int height = 240;
    double frame_rate = 60.0;
    const dip_switch_def* dip_switches = nullptr;
    int dip_switch_count = 0;
    int dip_word_count = 0;
    const char* file_types = nullptr;
    int not_playable_edition = -1;  // that edition gets a not-playable reason
    bool rewind_snapshots = true;   // false: the rewind slots are null
    int fail_at_frame = -1;         // run_frame of that frame number fails
    bool nvram_load_out_of_memory = false;  // nvram_load runs out of memory (errno ENOMEM)
};

// Slot numbers in the adapter's order, for test_adapter_null_slot.
// clang-format off
enum test_slot {
    slot_check_rom, slot_load_rom, slot_unload, slot_reset, slot_set_dip_switches,
    slot_set_inputs, slot_run_frame, slot_get_frame_rgb555, slot_get_frame_xrgb8888,
    slot_save_state, slot_check_state, slot_load_state, slot_rom_fingerprint, slot_nvram_save,
    slot_nvram_load, slot_nvram_dirty, slot_rewind_snapshot, slot_rewind_restore,
    slot_rewind_reset, test_slot_count
};
// clang-format on

// Builds the editions ("test_a", "test_b", ...; input ids "<id>_in<N>",
// gadget ids "gadget<N>") and forgets any loaded game and the call log.
void test_adapter_configure(const test_adapter_config& config = {});
const adapter_set* test_adapter_set();
game_adapter* test_adapter_editions();
void test_adapter_null_slot(game_adapter* adapter, test_slot slot);

// The ROM file of an edition (its magic line and id); false when it cannot
// be written.
bool test_adapter_write_rom(const std::string& path, const char* edition_id);

// Every slot call since the last configure or clear, such as
// "load_rom test_b /tmp/x.rom", "set_inputs 0x5", "run_frame 3".
const std::vector<std::string>& test_adapter_calls();
void test_adapter_clear_calls();

// The loaded game's state.
struct test_game_state {
    int edition;     // -1 when no ROM is loaded
    uint32_t frame;  // frames run since boot
    uint32_t input_word;
    uint64_t sample_clock;   // tone samples produced since boot
    uint32_t nvram_counter;  // the NVRAM blob's content
};
const test_game_state& test_adapter_state();

// Changes the NVRAM content, so that nvram_dirty reports true.
void test_adapter_touch_nvram();

// The pixel the picture holds at (x, y) after the given frame count.
uint32_t test_adapter_pixel(uint32_t frame, int x, int y);
// The tone's sample number n.
int16_t test_adapter_tone_sample(uint64_t n);
uint32_t test_adapter_fingerprint(const char* edition_id);
