// The board as the frontend sees it: the three editions' game_adapter
// descriptors, the adapter_set, the callbacks in their slots, the two
// gadgets, and the program's main steps. One board at a time, driven from
// the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "board/audio_handout.h"
#include "frontend/base/game_adapter.h"

struct board_state;

inline constexpr int32_t ADAPTER_EDITIONS = 3;
inline constexpr int32_t ADAPTER_INPUTS = 23;
inline constexpr int32_t ADAPTER_GADGETS = 2;

// The frontend's entry as main calls it.
using frontend_entry = int (*)(const adapter_set* set, int argc, const char* const* argv);

// The program's main: drops every "--interpreter" (printing the help line
// for each "--help" or "-h"), settles the interpreter choice with
// QEM_INTERPRETER, builds the set, runs the entry with the remaining
// arguments, destroys any board left and returns the entry's result.
int program_main(int argc, const char* const* argv, frontend_entry entry);

// The set of the three editions, built on the first call.
const adapter_set& adapter_editions();

// Process-wide state of the adapter.
extern board_state* adapter_board;  // owned; null when none
extern bool adapter_loaded;
extern int32_t adapter_edition;
extern bool adapter_interpreter;
extern bool adapter_stop_logged;
extern std::vector<uint8_t> adapter_nvram_image;  // the NVRAM blob last saved or loaded
extern std::vector<float> adapter_audio_queue;    // mono samples not yet handed out
extern audio_handout adapter_audio;

// Clears the queue and restarts the hand-out with its initial fill.
void adapter_empty_audio_queue();
// Destroys and frees the board (the pointer is nulled first).
void adapter_free_board();
// The message of a slot, cut to the buffer; nothing without a buffer. The
// path it names, when given, gives way in its middle for the rest of the
// message (the reason) to fit.
void adapter_write_message(char* msg, size_t size, const char* text, const char* path = nullptr);
// What stopped the board when an allocation failed: "out of memory", or the
// system's cause when another resource was refused (file descriptors).
const char* adapter_failure_text(const std::bad_alloc& failure);
// Boots the loaded board again with these images. Running out of memory
// drops the board (logged; the next run_frame stops the game): false.
bool adapter_boot_again(const uint8_t* eeprom, size_t eeprom_len, const uint8_t* nand_list, size_t nand_len);

bool adapter_load_edition(int32_t edition, const char* path, char* msg, size_t msg_size);
void adapter_unload();
void adapter_reset();
void adapter_set_dip_switches(const uint16_t words[ADAPTER_DIP_WORD_MAX]);
void adapter_set_inputs(uint32_t word);
int adapter_run_frame(int16_t* samples, int32_t* sample_count, char* msg, size_t msg_size);
void adapter_get_frame_xrgb8888(uint32_t* pixels);
uint32_t adapter_rom_fingerprint();

// Save states, NVRAM and rewind (adapter_persistence.cpp).
uint8_t* adapter_save_state(size_t* length);
bool adapter_check_state(const uint8_t* data, size_t length, char* msg, size_t msg_size);
bool adapter_load_state(const uint8_t* data, size_t length, char* msg, size_t msg_size);
size_t adapter_nvram_save(uint8_t* out, size_t capacity);
bool adapter_nvram_load(const uint8_t* data, size_t length);
bool adapter_nvram_dirty();
uint8_t* adapter_rewind_snapshot(size_t* length);
bool adapter_rewind_restore(const uint8_t* data, size_t length, int step);
void adapter_rewind_reset();
bool adapter_gadget_version(char* out, size_t size);
bool adapter_gadget_native(char* out, size_t size);
