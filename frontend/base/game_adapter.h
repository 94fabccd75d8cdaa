// The interface between a game and the frontend that hosts it: the game
// describes each of its editions with a game_adapter (values, tables and a
// table of callback slots) and hands them, gathered in an adapter_set, to
// run_frontend_editions. The frontend drives the game only through these
// slots and the gadgets' text callbacks.
//
// Texts are UTF-8 and must stay valid for the whole run_frontend* call. An
// empty slot is a null pointer. Blocks returned by save_state and
// rewind_snapshot are malloc'd; the caller frees them with free().
#pragma once

#include <cstddef>
#include <cstdint>

// One input of the game: a bit of the input word and its default binding.
struct input_def {
    const char* id;     // settings key, such as "qem15_p1_up"
    const char* label;  // "P1 Up"; shown while its binding is captured
    int32_t player;     // 0: no particular player; else 1 to 4
    uint32_t bit;       // the input's bit in the input word
    int32_t key;        // default keyboard scancode, -1 for none
    int32_t alt_key;    // default second scancode, -1 for none
    int32_t pad;        // default controller code, -1 for none
    int32_t pulse;      // frames a new press holds the bit; 0: while held
};

// One on-screen text panel. text writes a NUL-terminated text of at most
// size - 1 characters and returns true, or returns false and writes nothing
// when it has nothing to show.
struct gadget_def {
    const char* id;  // settings key
    const char* label;
    bool (*text)(char* out, size_t size);
};

inline constexpr int DIP_CHOICE_MAX = 20;

struct dip_choice {
    const char* label;
    uint16_t value;  // within the setting's mask
};

// One cabinet DIP-switch setting: some bits of one of the DIP words.
struct dip_switch_def {
    const char* label;
    int32_t word;  // index of the DIP word, 0 to 3
    uint16_t mask;
    uint16_t default_value;
    int32_t choice_count;  // 1 to DIP_CHOICE_MAX
    dip_choice choices[DIP_CHOICE_MAX];
};

// Sizes of the frontend's buffers handed to the slots. The NVRAM buffer
// holds the largest NVRAM blob: its 520-byte head and all 1,024 NAND blocks
// of 135,172 bytes each.
inline constexpr int ADAPTER_DIP_WORD_MAX = 4;
inline constexpr size_t ADAPTER_NVRAM_CAPACITY = 520 + 1024 * size_t(135172);

// The descriptor of one edition. Fields and slots in this order.
struct game_adapter {
    const char* id;        // the edition's id: "--version", settings keys, file names
    const char* name;      // short title
    const char* subtitle;  // shown under the main menu's title
    const char* about;     // long title for the About page
    const char* rom_hint;  // archive name of the ROM set, such as "tormek.zip"
    int32_t width;
    int32_t height;
    double aspect;           // display width over height
    uint32_t rotation;       // default picture rotation in quarter turns
    double frame_rate;       // frames a second
    double sample_rate;      // samples a second
    int32_t max_samples;     // most stereo sample frames one run_frame writes
    int32_t dip_word_count;  // 16-bit DIP words set_dip_switches takes, at most 4
    int32_t players;         // 1 to 4 (below 1 reads as 2, above 4 as 4)
    const input_def* inputs;
    int32_t input_count;
    const dip_switch_def* dip_switches;
    int32_t dip_switch_count;
    const gadget_def* gadgets;
    int32_t gadget_count;

    // True when the path holds a usable ROM set of this edition, else false
    // with a one-line reason in msg. Never touches the loaded game.
    bool (*check_rom)(const char* path, char* msg, size_t msg_size);
    // Replaces any loaded game with the ROM set at path, booted.
    bool (*load_rom)(const char* path, char* msg, size_t msg_size);
    void (*unload)();
    void (*reset)();
    void (*set_dip_switches)(const uint16_t words[ADAPTER_DIP_WORD_MAX]);
    void (*set_inputs)(uint32_t input_word);
    // One emulated frame: writes interleaved stereo samples (room for
    // max_samples pairs) and their count; non-zero when the game cannot go
    // on, with the reason in msg.
    int (*run_frame)(int16_t* samples, int32_t* sample_count, char* msg, size_t msg_size);
    void (*get_frame_rgb555)(uint16_t* pixels);    // width x height, top row first
    void (*get_frame_xrgb8888)(uint32_t* pixels);  // width x height, top row first
    // Null when no state can be made; errno is ENOMEM when memory for it ran out.
    uint8_t* (*save_state)(size_t* length);
    bool (*check_state)(const uint8_t* data, size_t length, char* msg, size_t msg_size);
    // False with the reason in msg: a refused or damaged state, or memory
    // that ran out while loading it, told as such.
    bool (*load_state)(const uint8_t* data, size_t length, char* msg, size_t msg_size);
    uint32_t (*rom_fingerprint)();
    const char* version;  // the adapter's version text
    // The length of the block written into out, 0 for none; 0 with errno
    // ENOMEM when memory for it ran out.
    size_t (*nvram_save)(uint8_t* out, size_t capacity);
    // False when the block is refused or cannot be taken; errno is ENOMEM
    // when memory ran out, or another errno when the system refused another
    // resource (the game goes on with the NVRAM it had), EILSEQ when the
    // block is no NVRAM block of this game at all, EINVAL (or 0) when it is
    // of another size.
    bool (*nvram_load)(const uint8_t* data, size_t length);
    bool (*nvram_dirty)();
    uint8_t* (*rewind_snapshot)(size_t* length);
    bool (*rewind_restore)(const uint8_t* data, size_t length, int step);
    void (*rewind_reset)();

    const char* profile_id;    // name of the game profile file; may be empty
    const char* not_playable;  // when given, the reason it is never loaded
    const char* file_types;    // game-file endings, ";"-separated, or none
    // The largest payload save_state can return; 0 when not told, and the
    // frontend then takes any length its container can hold.
    uint64_t state_size_max;
};

// The editions of one game, handed to run_frontend_editions.
struct adapter_set {
    const char* id;
    const char* title;  // window title, data folder and application name
    const char* about;
    const game_adapter* adapters;
    int32_t count;             // 1 to ADAPTER_SET_MAX
    const char* edition_noun;  // none or empty: "Version"
    const char* select_title;  // none or empty: the version wording
};

// Whether an optional text of the interface (edition_noun, select_title,
// not_playable, file_types, profile_id) is given: an empty text counts as none.
inline bool adapter_text_given(const char* text) { return text && text[0]; }

// The players an adapter's players field stands for: below 1 reads as 2,
// above 4 as 4.
inline int32_t adapter_player_count(const game_adapter& adapter)
{
    return adapter.players < 1 ? 2 : adapter.players > 4 ? 4 : adapter.players;
}

inline constexpr int ADAPTER_SET_MAX = 8;
inline constexpr int ADAPTER_INPUT_MAX = 40;
inline constexpr int ADAPTER_GADGET_MAX = 8;

// The frontend's entry for a set of editions: returns the process's exit
// code (1 when the set is refused: none, not 1 to 8 editions, or an edition
// with more than 40 inputs or 8 gadgets). argv[0] is the program.
int run_frontend_editions(const adapter_set* set, int argc, const char* const* argv);

// The same for a single edition without a set.
int run_frontend(const game_adapter* adapter, int argc, const char* const* argv);

// The ROM path configured for the edition with this id; "" when no set is
// hosted, the id is none or no edition has it.
const char* fe_edition_rom_path(const char* id);
