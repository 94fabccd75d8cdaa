// YMZ770 sound chip: sixteen channels that each play an MPEG-audio phrase
// from the sound ROM through their own Layer II decoder, eight sequencers
// that play command lists from the ROM, and global volume, shift, clipping
// and mute. The game drives it through a write-only window of an index byte
// and a data byte; the chip renders two float outputs at 16,000 Hz.
//
// The record is plain data: the board zeroes it at set-up, points `hook` at
// `stream_hook`, then binds the ROM (which makes the decoders) and resets.
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct mpeg_audio;

// Called before each write to a data register, so that the owner renders
// every sample due with the old register values.
struct ymz770_stream_hook {
    void (*callback)(void* user);
    void* user;
};

struct ymz770_channel {
    uint16_t phrase;  // phrase number, 0-255
    uint8_t pan;      // pan register x 8, modulo 256
    uint8_t reserved_a[3];
    uint8_t filler_a[2];  // saved as they stand
    int32_t volume;       // 0x1000000 after a volume write; the mix uses volume >> 17
    uint8_t reserved_b[2];
    uint8_t volume_reg;
    uint8_t loop;  // 0 once, 255 for ever, else counted down at each phrase end
    uint8_t playing;
    uint8_t last_frame;  // the frame now playing is the phrase's last
    uint8_t hold;        // no new frame is decoded while set
    uint8_t filler_b[5];
    mpeg_audio* decoder;  // owned
    int16_t decoded[4096];
    int32_t remaining;   // decoded values not yet played
    int32_t read_index;  // next value to play
    int32_t phrase_flags;
    int32_t bit_pos;  // sound ROM bit position of the next frame
};

struct ymz770_sequencer {
    uint32_t delay;  // output samples still to wait
    uint16_t sequence;
    uint8_t timing_low;
    uint8_t timing_high;
    uint16_t stop_mask;  // bits 0-7: channels stopped at the end or a stop
    uint8_t loop;
    uint8_t filler_a;
    uint32_t offset;  // ROM offset of the next (command, data) pair
    uint8_t reserved_a;
    uint8_t playing;
    uint8_t reserved_b;
    uint8_t filler_b;
};

struct ymz770_spare_slot {
    uint8_t bytes[12];
};

struct ymz770_device {
    ymz770_stream_hook stream_hook;
    ymz770_stream_hook* hook;  // the board points it at stream_hook
    uint32_t rate;             // 16,000, stored by the board
    uint8_t index_latch;
    uint8_t mute;
    uint8_t reg0_bit1;
    uint8_t master_volume;
    uint8_t reserved;
    uint8_t shift;      // 0-7
    uint8_t clip_mode;  // 0-7
    const uint8_t* rom;
    uint64_t rom_size;
    ymz770_channel channel[16];
    ymz770_sequencer sequencer[8];
    ymz770_spare_slot spare_slot[8];
};

// The sound ROM's tables, 4 bytes an entry, bytes 1-3 a big-endian offset.
constexpr uint32_t ymz770_phrase_table = 0x000;
constexpr uint32_t ymz770_sequence_table = 0x400;

// The save-state section's size.
constexpr uint64_t YMZ770_STATE_SIZE = 603783;

// One byte written to the window: an even offset latches the register
// index; an odd offset calls the hook, then writes the latched register.
void ymz770_write(ymz770_device& chip, uint32_t offset, uint8_t data);

// The effect of one register write, without the hook.
void ymz770_reg_write(ymz770_device& chip, uint8_t reg, uint8_t data);

// Binds the sound ROM (not owned) and gives every channel a new decoder.
// Throws std::bad_alloc, with the chip unchanged, when memory runs out.
void ymz770_bind_rom(ymz770_device& chip, const uint8_t* rom, uint64_t size);

// Returns channels, sequencers and spare slots to their reset state; the
// global registers keep their values.
void ymz770_reset(ymz770_device& chip);

// Deletes the sixteen decoders and clears their pointers.
void ymz770_free_decoders(ymz770_device& chip);

// Renders the next n output samples into both buffers: first weighted by
// 128 - pan, second by pan, full scale 1.0.
void ymz770_update(ymz770_device& chip, float* first, float* second, int32_t n);
void ymz770_render(ymz770_device& chip, float* first, float* second, int32_t n);

// Advances the eight sequencers by one output sample.
void ymz770_sequencer_step(ymz770_device& chip);

// Starts the phrase of a channel or the sequence of a sequencer from the ROM
// tables, as their control registers do.
void ymz770_channel_start(ymz770_device& chip, ymz770_channel& ch);
void ymz770_sequencer_start(ymz770_device& chip, ymz770_sequencer& seq);

// ROM byte at an offset; 0 beyond the ROM or without one.
uint8_t ymz770_rom_byte(const ymz770_device& chip, uint64_t offset);

// The 24-bit big-endian offset in bytes 1-3 of a table entry.
uint32_t ymz770_table_offset(const ymz770_device& chip, uint32_t entry);

// Appends the chip's save-state section (always YMZ770_STATE_SIZE bytes).
void ymz770_state_write(const ymz770_device& chip, state_stream& out);

// Restores the section into the live chip. A piece that does not fit, or
// holds values the chip cannot run from, sets the reader's failed flag and
// zeroes that piece's fields. Takes no memory (the decoders exist already),
// so an allocation failure cannot happen part way.
void ymz770_state_read(ymz770_device& chip, state_reader& in);
