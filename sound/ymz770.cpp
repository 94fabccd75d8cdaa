// YMZ770 registers and channel control, binding the sound ROM, reset and
// teardown.
#include "sound/ymz770.h"

#include <iterator>
#include <memory>

#include "sound/mpeg_audio.h"

uint8_t ymz770_rom_byte(const ymz770_device& chip, uint64_t offset)
{
    // Callers may pass any offset, even with no ROM bound: a table entry past the end reads as
    // zeros instead of touching memory.
    return chip.rom && offset < chip.rom_size ? chip.rom[offset] : 0;
}

uint32_t ymz770_table_offset(const ymz770_device& chip, uint32_t entry)
{
    // Byte 0 of the entry is skipped here; ymz770_channel_start takes the phrase flags from it.
    // Bytes 1-3 of 01 02 03 give 0x010203.
    return uint32_t(ymz770_rom_byte(chip, entry + 1)) << 16 | uint32_t(ymz770_rom_byte(chip, entry + 2)) << 8
           | ymz770_rom_byte(chip, entry + 3);
}

void ymz770_channel_start(ymz770_device& chip, ymz770_channel& ch)
{
    const uint32_t entry = ymz770_phrase_table + 4u * ch.phrase;
    ch.phrase_flags = (ymz770_rom_byte(chip, entry) >> 4) & 7;
    // The offset has at most 24 bits, so the bit position peaks at 0xFFFFFF * 8 = 0x7FFFFF8 and
    // fits an int32_t.
    ch.bit_pos = int32_t(ymz770_table_offset(chip, entry) * 8);
    ch.playing = 1;
    // A set last_frame would make the mixer treat the new phrase as already ended. Values still
    // counted in `remaining` are played before the phrase's first frame.
    ch.last_frame = 0;
}

void ymz770_sequencer_start(ymz770_device& chip, ymz770_sequencer& seq)
{
    seq.offset = ymz770_table_offset(chip, ymz770_sequence_table + 4u * seq.sequence);
    seq.delay = 0;
    seq.playing = 1;
}

namespace {

void channel_write(ymz770_device& chip, ymz770_channel& ch, uint8_t function, uint8_t data)
{
    switch (function) {
    case 0: ch.phrase = data; break;
    case 1:
        ch.volume_reg = data;
        // The mixer's volume >> 17 turns this into 128, which its following >> 7 cancels, so
        // volume_reg alone sets the level. Until the first such write after a reset, volume is 0
        // and the channel is silent.
        ch.volume = 0x1000000;
        break;
    // 8 gives 64, an even split; 16 gives 128, all in the pan-weighted output; 32 wraps to 0.
    case 2: ch.pan = uint8_t(data * 8); break;
    default:
        // Bits 1-2 choose the action: 2 always restarts, 6 starts only an idle channel, 0 stops. A
        // stop prevents further decoding, but the mixer still plays the values already decoded.
        switch (data & 6) {
        case 2: ymz770_channel_start(chip, ch); break;
        case 6:
            if (!ch.playing)
                ymz770_channel_start(chip, ch);
            break;
        case 0: ch.playing = 0; break;
        default:  // 4: the loop alone
            break;
        }
        // The mixer counts down every nonzero loop except 255, so 255 repeats for ever. Data 3
        // starts the phrase looping; data 5 turns looping on without disturbing playback.
        ch.loop = (data & 1) ? 255 : 0;
        break;
    }
}

void sequencer_control(ymz770_device& chip, ymz770_sequencer& seq, uint8_t data)
{
    switch (data & 6) {
    case 2: ymz770_sequencer_start(chip, seq); break;
    case 6:
        if (!seq.playing)
            ymz770_sequencer_start(chip, seq);
        break;
    case 0:
        // Only a playing sequencer stops its channels; a stop sent to an idle one leaves them
        // alone. Mask bit k stands for channel k.
        if (seq.playing) {
            seq.playing = 0;
            for (int k = 0; k < 8; ++k)
                if (seq.stop_mask & (1u << k))
                    chip.channel[k].playing = 0;
        }
        break;
    default:  // 4: the loop alone
        break;
    }
    seq.loop = data & 1;
}

void sequencer_write(ymz770_device& chip, ymz770_sequencer& seq, uint8_t function, uint8_t data)
{
    switch (function) {
    case 0: seq.sequence = data; break;
    case 1: sequencer_control(chip, seq, data); break;
    // The two timing bytes are read when a wait command runs, so a write here does not change a
    // wait already counting down.
    case 2: seq.timing_high = data; break;
    case 3: seq.timing_low = data; break;
    case 6: seq.stop_mask = data; break;
    default: break;
    }
}

}  // namespace

void ymz770_reg_write(ymz770_device& chip, uint8_t reg, uint8_t data)
{
    if (reg >= 0x80) {
        // Register 0x93 is function 3 of sequencer 1.
        sequencer_write(chip, chip.sequencer[(reg >> 4) & 7], reg & 15, data);
    } else if (reg >= 0x40 && reg < 0x60) {
        // Four registers per channel: 0x47 is function 3 of channel 1, and the range covers
        // channels 0-7.
        channel_write(chip, chip.channel[(reg >> 2) & 7], reg & 3, data);
    } else if (reg == 0x00) {
        chip.mute = data & 1;
        chip.reg0_bit1 = (data >> 1) & 1;
    } else if (reg == 0x01) {
        chip.master_volume = data;
    } else if (reg == 0x02) {
        chip.shift = data & 7;
        chip.clip_mode = (data >> 4) & 7;
    }
}

void ymz770_write(ymz770_device& chip, uint32_t offset, uint8_t data)
{
    // Latching changes nothing audible, so it needs no hook. The latch stays, so repeated data
    // writes go to the same register.
    if ((offset & 1) == 0) {
        chip.index_latch = data;
        return;
    }
    if (chip.hook && chip.hook->callback)
        chip.hook->callback(chip.hook->user);
    ymz770_reg_write(chip, chip.index_latch, data);
}

void ymz770_bind_rom(ymz770_device& chip, const uint8_t* rom, uint64_t size)
{
    // Every new decoder is made before an old one goes, so running out of
    // memory here leaves the chip as it was.
    std::unique_ptr<mpeg_audio> fresh[std::size(chip.channel)];
    for (std::unique_ptr<mpeg_audio>& decoder : fresh)
        decoder = std::make_unique<mpeg_audio>(rom, mpeg_audio::FORMAT_CHIP, false, 0);
    chip.rom = rom;
    chip.rom_size = size;
    // Nothing from here on allocates. Each channel takes ownership through its raw pointer, and
    // deleting the null pointer of a first bind does nothing.
    for (size_t c = 0; c < std::size(chip.channel); ++c) {
        ymz770_channel& ch = chip.channel[c];
        ch.playing = 0;
        delete ch.decoder;
        ch.decoder = fresh[c].release();
    }
    // A sequencer's offset refers to the previous ROM, so it must be started again from the new
    // tables.
    for (ymz770_sequencer& seq : chip.sequencer)
        seq.playing = 0;
    for (ymz770_spare_slot& slot : chip.spare_slot)
        slot.bytes[8] = 0;
}

void ymz770_reset(ymz770_device& chip)
{
    for (ymz770_channel& ch : chip.channel) {
        ch.phrase = 0;
        ch.pan = 64;
        ch.reserved_a[0] = 0;
        ch.reserved_a[1] = 64;
        ch.reserved_a[2] = 0;
        ch.volume = 0;
        ch.reserved_b[0] = 0;
        ch.reserved_b[1] = 0;
        ch.volume_reg = 0;
        ch.loop = 0;
        ch.playing = 0;
        ch.hold = 0;
        // Drops values already decoded. last_frame, bit_pos and phrase_flags can keep old values
        // because ymz770_channel_start sets them before the next phrase plays.
        ch.remaining = 0;
        if (ch.decoder)
            ch.decoder->clear();
    }
    for (ymz770_sequencer& seq : chip.sequencer) {
        // These three fields survive the reset while every other sequencer field becomes zero. All
        // three are part of the save state.
        const uint32_t offset = seq.offset;
        const uint8_t filler_a = seq.filler_a;
        const uint8_t filler_b = seq.filler_b;
        seq = ymz770_sequencer{};
        seq.offset = offset;
        seq.filler_a = filler_a;
        seq.filler_b = filler_b;
    }
    for (ymz770_spare_slot& slot : chip.spare_slot) {
        slot.bytes[1] = 0;
        slot.bytes[8] = 0;
    }
}

void ymz770_free_decoders(ymz770_device& chip)
{
    for (ymz770_channel& ch : chip.channel) {
        delete ch.decoder;
        // The null pointer makes a second call harmless, and the mixer checks for it before
        // decoding.
        ch.decoder = nullptr;
    }
}
