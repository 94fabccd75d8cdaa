// YMZ770 save-state section: 603,783 bytes, little-endian, in the order of
// the chip's registers, sixteen channels (head, sample buffer, decoder) and
// eight sequencers and spare slots.
#include <cmath>

#include "core/state_fields.h"
#include "sound/mpeg_audio.h"
#include "sound/ymz770.h"

namespace {

constexpr size_t GLOBALS_SIZE = 7;
constexpr size_t CHANNEL_HEAD_SIZE = 24;
constexpr size_t CHANNEL_BUFFER_SIZE = 8208;
constexpr size_t DECODER_SIZE = 29488;
constexpr size_t SEQUENCERS_SIZE = 160;
constexpr size_t SPARE_SLOTS_SIZE = 96;

static_assert(GLOBALS_SIZE + 16 * (CHANNEL_HEAD_SIZE + CHANNEL_BUFFER_SIZE + DECODER_SIZE) + SEQUENCERS_SIZE
                  + SPARE_SLOTS_SIZE
              == YMZ770_STATE_SIZE);

template <typename Io, typename Chip>
void global_fields(Io& io, Chip& chip)
{
    io(chip.index_latch);
    io(chip.mute);
    io(chip.reg0_bit1);
    io(chip.master_volume);
    io(chip.reserved);
    io(chip.shift);
    io(chip.clip_mode);
}

template <typename Io, typename Channel>
void channel_head_fields(Io& io, Channel& ch)
{
    io(ch.phrase);
    io(ch.pan);
    io(ch.reserved_a);
    io(ch.filler_a);
    io(ch.volume);
    io(ch.reserved_b);
    io(ch.volume_reg);
    io(ch.loop);
    io(ch.playing);
    io(ch.last_frame);
    io(ch.hold);
    io(ch.filler_b);
}

template <typename Io, typename Channel>
void channel_buffer_fields(Io& io, Channel& ch)
{
    io(ch.decoded);
    io(ch.remaining);
    io(ch.read_index);
    io(ch.phrase_flags);
    io(ch.bit_pos);
}

// The synthesis matrix row by row, as a decoder's state records it: one
// copy instead of 1,024 fields per channel.
struct cosine_rows {
    double at[32][32];
};
const cosine_rows& cosine_rows_table()
{
    static const cosine_rows rows = [] {
        const mpeg_cosine_matrix& cos = mpeg_cos_matrix();
        cosine_rows r{};
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j)
                r.at[i][j] = cos.at(i, j);
        return r;
    }();
    return rows;
}

// The format flags and alignment are the decoder's own and must match; the
// cosine matrix is a constant and is not read back.
template <typename Io, typename Decoder>
void decoder_fields(Io& io, Decoder& d)
{
    io.expect(d.formats);
    io.expect(d.align_mask);
    io(d.rate_index);
    io(d.blocks);
    io(d.table_index);
    io(d.channels);
    io(d.sblimit);
    io(d.bound);
    io(d.allocation);
    io(d.scfsi);
    io(d.scale_index);
    io(d.scale_value);
    io(d.sample);
    io(d.synth_in);
    io(d.history);
    io(d.history_pos);
    io.unread(cosine_rows_table().at);
    io(d.bit_pos);
    io(d.bit_limit);
}

template <typename Io, typename Sequencer>
void sequencer_fields(Io& io, Sequencer& seq)
{
    io(seq.delay);
    io(seq.sequence);
    io(seq.timing_low);
    io(seq.timing_high);
    io(seq.stop_mask);
    io(seq.loop);
    io(seq.filler_a);
    io(seq.offset);
    io(seq.reserved_a);
    io(seq.playing);
    io(seq.reserved_b);
    io(seq.filler_b);
}

// The checks on what a piece held: values the chip could not run from.
bool channel_buffer_valid(const ymz770_channel& ch)
{
    return ch.remaining >= 0 && ch.read_index >= 0 && int64_t(ch.read_index) + ch.remaining <= 4096 && ch.bit_pos >= 0;
}

bool decoder_valid(const mpeg_audio& d)
{
    bool valid = d.bit_pos >= 0;
    for (int32_t pos : d.history_pos)
        valid = valid && pos >= 0 && pos <= 512;
    for (const double& v : d.history[0])
        valid = valid && std::isfinite(v);
    for (const double& v : d.history[1])
        valid = valid && std::isfinite(v);
    return valid;
}

// The section, piece by piece. A channel without a decoder has zeros in
// place of its decoder piece.
template <typename Io, typename Chip>
void chip_fields(Io& io, Chip& chip)
{
    auto any = [] { return true; };
    io.piece(
        GLOBALS_SIZE, [&](auto& f) { global_fields(f, chip); }, any);
    for (auto& ch : chip.channel) {
        io.piece(
            CHANNEL_HEAD_SIZE, [&](auto& f) { channel_head_fields(f, ch); }, [&] { return ch.phrase <= 255; });
        io.piece(
            CHANNEL_BUFFER_SIZE, [&](auto& f) { channel_buffer_fields(f, ch); },
            [&] { return channel_buffer_valid(ch); });
        if (ch.decoder)
            io.piece(
                DECODER_SIZE, [&](auto& f) { decoder_fields(f, *ch.decoder); },
                [&] { return decoder_valid(*ch.decoder); });
        else
            io.zeros(DECODER_SIZE);
    }
    io.piece(
        SEQUENCERS_SIZE,
        [&](auto& f) {
            for (auto& seq : chip.sequencer)
                sequencer_fields(f, seq);
        },
        [&] {
            for (const ymz770_sequencer& seq : chip.sequencer)
                if (seq.sequence > 255)
                    return false;
            return true;
        });
    io.piece(
        SPARE_SLOTS_SIZE,
        [&](auto& f) {
            for (auto& slot : chip.spare_slot)
                f(slot.bytes);
        },
        any);
}

}  // namespace

void ymz770_state_write(const ymz770_device& chip, state_stream& out)
{
    state_saver io{out};
    chip_fields(io, chip);
}

void ymz770_state_read(ymz770_device& chip, state_reader& in)
{
    state_loader io{in};
    chip_fields(io, chip);
}
