// YMZ770 sequencers: (command, data) pairs from the sound ROM, one pair per
// playing sequencer and output sample.
#include "sound/ymz770.h"

namespace {

constexpr uint8_t COMMAND_WAIT = 0x0E;
constexpr uint8_t COMMAND_END = 0x0F;

void run_pair(ymz770_device& chip, ymz770_sequencer& seq, uint8_t command, uint8_t data)
{
    if (command == COMMAND_WAIT) {
        const uint32_t timing = uint32_t(seq.timing_high) << 8 | seq.timing_low;
        // The next pair runs (timing + 1) * 32 samples after this one: timing 0 sets 31, which
        // takes 31 steps to count down, and the 32nd step reads the pair.
        seq.delay = timing * 32 + 31;
    } else if (command == COMMAND_END) {
        for (int k = 0; k < 8; ++k)
            if (seq.stop_mask & (1u << k))
                chip.channel[k].playing = 0;
        // The masked channels stop even when the sequence loops. Looping looks the table up again,
        // so a sequence number written meanwhile takes effect here.
        if (seq.loop)
            seq.offset = ymz770_table_offset(chip, ymz770_sequence_table + 4u * seq.sequence);
        else
            seq.playing = 0;
    } else if (command <= 0x02 || (command >= 0x40 && command < 0x60) || command >= 0x80) {
        // The samples are being produced now: no hook.
        ymz770_reg_write(chip, command, data);
    }
}

}  // namespace

void ymz770_sequencer_step(ymz770_device& chip)
{
    if (!chip.rom || chip.rom_size == 0)
        return;
    for (ymz770_sequencer& seq : chip.sequencer) {
        if (!seq.playing)
            continue;
        if (seq.delay != 0) {
            --seq.delay;
            continue;
        }
        const uint8_t command = chip.rom[seq.offset % chip.rom_size];
        // The sum is 64-bit so that it cannot wrap before the modulo.
        const uint8_t data = chip.rom[(uint64_t(seq.offset) + 1) % chip.rom_size];
        // Must come before run_pair, which may set a new offset by looping or restarting this
        // sequencer; adding 2 afterwards would skip that sequence's first pair.
        seq.offset += 2;
        run_pair(chip, seq, command, data);
    }
}
