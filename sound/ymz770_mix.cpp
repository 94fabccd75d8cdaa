// YMZ770 mixing and output: per output sample the sequencers advance, every
// channel plays its next decoded value (decoding its phrase's next frame
// when they run out and handling the phrase's end and loops), and the
// weighted sums become the two float outputs.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "sound/mpeg_audio.h"
#include "sound/ymz770.h"

namespace {

struct mix_sums {
    int64_t pan_sum = 0;   // weighted by pan
    int64_t rest_sum = 0;  // weighted by 128 - pan
};

// 64-bit so that values from a loaded state cannot overflow.
void mix_value(const ymz770_channel& ch, int16_t s, mix_sums& sums)
{
    const int64_t v = ((((int64_t(ch.volume) >> 17) * s) >> 7) * ch.volume_reg) >> 7;
    sums.pan_sum += (int64_t(ch.pan) * v) >> 7;
    sums.rest_sum += ((128 - int64_t(ch.pan)) * v) >> 7;
}

int32_t rom_bit_limit(const ymz770_device& chip)
{
    return int32_t(std::min<uint64_t>(chip.rom_size * 8, uint64_t(std::numeric_limits<int32_t>::max())));
}

// Decodes the channel's next frame into `decoded`; false when none follows
// or it carries no samples. A two-channel frame is mixed down to one,
// keeping one value per sample time.
bool decode_next_frame(const ymz770_device& chip, ymz770_channel& ch)
{
    if (!ch.decoder)
        return false;
    int32_t rate = 0;
    int32_t channels = 0;
    if (!ch.decoder->decode_frame(ch.bit_pos, rom_bit_limit(chip), ch.decoded, ch.remaining, rate, channels)
        || ch.remaining == 0)
        return false;
    if (channels == 2)
        for (int32_t i = 0; i < ch.remaining; ++i)
            ch.decoded[i] = int16_t((int32_t(ch.decoded[2 * i]) + ch.decoded[2 * i + 1]) >> 1);
    return true;
}

// The channel's next value, if it has one to play this sample.
bool next_value(const ymz770_device& chip, ymz770_channel& ch, int16_t& s)
{
    if (ch.remaining > 0) {
        s = ch.decoded[ch.read_index++];
        if (--ch.remaining == 0 && !ch.playing && ch.decoder)
            ch.decoder->clear();
        return true;
    }
    if (!ch.playing || ch.hold)
        return false;
    bool at_end = ch.last_frame != 0;
    for (;;) {
        if (!at_end) {
            if (decode_next_frame(chip, ch)) {
                ch.last_frame = ch.remaining < 1152;
                ch.read_index = 1;
                --ch.remaining;
                s = ch.decoded[0];
                return true;
            }
            const uint8_t was_last = ch.last_frame;
            ch.remaining = 0;
            ch.last_frame = 1;
            ch.playing = was_last == 0;
        }
        // The phrase has ended.
        if (ch.loop == 0) {
            ch.playing = 0;
            ch.remaining = 0;
            if (ch.decoder)
                ch.decoder->clear();
            return false;
        }
        if (ch.loop != 255)
            --ch.loop;
        // Only the phrase's flags and start: a phrase whose first frame
        // cannot be decoded stops after one more try.
        const uint32_t entry = ymz770_phrase_table + 4u * ch.phrase;
        ch.phrase_flags = (ymz770_rom_byte(chip, entry) >> 4) & 7;
        ch.bit_pos = int32_t(ymz770_table_offset(chip, entry) * 8);
        if (!ch.playing)
            return false;
        at_end = false;
    }
}

int64_t clip(int64_t x, uint8_t clip_mode)
{
    switch (clip_mode) {
    case 1: return std::clamp<int64_t>(x, -32768, 32767);
    case 2: return std::clamp<int64_t>(x, -28672, 28672);
    case 3: return std::clamp<int64_t>(x, -24576, 24576);
    default: return x;
    }
}

}  // namespace

void ymz770_render(ymz770_device& chip, float* first, float* second, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        ymz770_sequencer_step(chip);
        mix_sums sums;
        for (ymz770_channel& ch : chip.channel) {
            int16_t s;
            if (next_value(chip, ch, s))
                mix_value(ch, s, sums);
        }
        const int k = 7 - (chip.shift & 7);
        const int64_t x1 = clip((sums.rest_sum * chip.master_volume) >> k, chip.clip_mode);
        const int64_t x2 = clip((sums.pan_sum * chip.master_volume) >> k, chip.clip_mode);
        if (chip.mute) {
            first[i] = 0.0f;
            second[i] = 0.0f;
        } else {
            first[i] = float(x1) * 0.000030517578125f;
            second[i] = float(x2) * 0.000030517578125f;
        }
    }
}

void ymz770_update(ymz770_device& chip, float* first, float* second, int32_t n)
{
    ymz770_render(chip, first, second, n);
}
