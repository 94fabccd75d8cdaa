// YMZ770 save-state section: 603,783 bytes, little-endian, in the order of
// the chip's registers, sixteen channels (head, sample buffer, decoder) and
// eight sequencers and spare slots.
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/mpeg_audio.h"
#include "sound/ymz770.h"

namespace {

constexpr size_t globals_size = 7;
constexpr size_t channel_head_size = 24;
constexpr size_t channel_buffer_size = 8208;
constexpr size_t decoder_size = 29488;
constexpr size_t sequencers_size = 160;
constexpr size_t spare_slots_size = 96;

static_assert(globals_size + 16 * (channel_head_size + channel_buffer_size + decoder_size) + sequencers_size
                  + spare_slots_size
              == ymz770_state_size);

// Little-endian field writer over one piece.
struct piece_writer {
    state_stream& out;

    void u8(uint8_t v) { out.push_back(v); }
    void bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    void u16(uint16_t v) { state_put_u16(out, v); }
    void u32(uint32_t v) { state_put_u32(out, v); }
    void i32(int32_t v) { state_put_i32(out, v); }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        state_put_u64(out, bits);
    }
    void i32s(const int32_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            i32(p[i]);
    }
    void f64s(const double* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            f64(p[i]);
    }
};

// Little-endian field reader over one piece read whole.
struct piece_reader {
    const uint8_t* p;

    uint8_t u8() { return *p++; }
    void bytes(uint8_t* dst, size_t n)
    {
        std::memcpy(dst, p, n);
        p += n;
    }
    uint64_t le(int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        p += n;
        return v;
    }
    uint16_t u16() { return uint16_t(le(2)); }
    uint32_t u32() { return uint32_t(le(4)); }
    int32_t i32() { return int32_t(uint32_t(le(4))); }
    double f64()
    {
        const uint64_t bits = le(8);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    void i32s(int32_t* dst, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            dst[i] = i32();
    }
    void f64s(double* dst, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            dst[i] = f64();
    }
};

void write_decoder(piece_writer& w, const mpeg_audio& d)
{
    w.i32(d.formats);
    w.i32(d.align_mask);
    w.i32(d.rate_index);
    w.i32(d.blocks);
    w.i32(d.table_index);
    w.i32(d.channels);
    w.i32(d.sblimit);
    w.i32(d.bound);
    w.i32s(&d.allocation[0][0], 2 * 32);
    w.i32s(&d.scfsi[0][0], 2 * 32);
    w.i32s(&d.scale_index[0][0][0], 2 * 3 * 32);
    w.f64s(&d.scale_value[0][0][0], 2 * 3 * 32);
    w.f64s(&d.sample[0][0][0], 2 * 3 * 32);
    w.f64s(&d.synth_in[0][0], 2 * 32);
    w.f64s(&d.history[0][0], 2 * 1024);
    w.i32s(d.history_pos, 2);
    const mpeg_cosine_matrix& cos = mpeg_cos_matrix();
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            w.f64(cos.at(i, j));
    w.i32(d.bit_pos);
    w.i32(d.bit_limit);
}

// Reads a decoder block; false when the chip could not run from it. The
// format flags and alignment are the decoder's own and must match; the
// cosine matrix is a constant and is not read back.
bool read_decoder(piece_reader& r, mpeg_audio& d)
{
    const int32_t formats = r.i32();
    const int32_t align_mask = r.i32();
    d.rate_index = r.i32();
    d.blocks = r.i32();
    d.table_index = r.i32();
    d.channels = r.i32();
    d.sblimit = r.i32();
    d.bound = r.i32();
    r.i32s(&d.allocation[0][0], 2 * 32);
    r.i32s(&d.scfsi[0][0], 2 * 32);
    r.i32s(&d.scale_index[0][0][0], 2 * 3 * 32);
    r.f64s(&d.scale_value[0][0][0], 2 * 3 * 32);
    r.f64s(&d.sample[0][0][0], 2 * 3 * 32);
    r.f64s(&d.synth_in[0][0], 2 * 32);
    r.f64s(&d.history[0][0], 2 * 1024);
    r.i32s(d.history_pos, 2);
    r.p += 32 * 32 * 8;
    d.bit_pos = r.i32();
    d.bit_limit = r.i32();

    bool valid = formats == d.formats && align_mask == d.align_mask && d.bit_pos >= 0;
    for (int32_t pos : d.history_pos)
        valid = valid && pos >= 0 && pos <= 512;
    for (const double& v : d.history[0])
        valid = valid && std::isfinite(v);
    for (const double& v : d.history[1])
        valid = valid && std::isfinite(v);
    return valid;
}

// Reads one piece whole into buffer: zeros when it does not fit.
void read_piece(state_reader& in, uint8_t* buffer, size_t n)
{
    state_reader_bytes(in, buffer, n);
}

}  // namespace

void ymz770_state_write(const ymz770_device& chip, state_stream& out)
{
    piece_writer w{out};
    w.u8(chip.index_latch);
    w.u8(chip.mute);
    w.u8(chip.reg0_bit1);
    w.u8(chip.master_volume);
    w.u8(chip.reserved);
    w.u8(chip.shift);
    w.u8(chip.clip_mode);
    for (const ymz770_channel& ch : chip.channel) {
        w.u16(ch.phrase);
        w.u8(ch.pan);
        w.bytes(ch.reserved_a, 3);
        w.bytes(ch.filler_a, 2);
        w.i32(ch.volume);
        w.bytes(ch.reserved_b, 2);
        w.u8(ch.volume_reg);
        w.u8(ch.loop);
        w.u8(ch.playing);
        w.u8(ch.last_frame);
        w.u8(ch.hold);
        w.bytes(ch.filler_b, 5);
        for (int16_t s : ch.decoded)
            w.u16(uint16_t(s));
        w.i32(ch.remaining);
        w.i32(ch.read_index);
        w.i32(ch.phrase_flags);
        w.i32(ch.bit_pos);
        if (ch.decoder) {
            write_decoder(w, *ch.decoder);
        } else {
            out.resize(out.size() + decoder_size);
        }
    }
    for (const ymz770_sequencer& seq : chip.sequencer) {
        w.u32(seq.delay);
        w.u16(seq.sequence);
        w.u8(seq.timing_low);
        w.u8(seq.timing_high);
        w.u16(seq.stop_mask);
        w.u8(seq.loop);
        w.u8(seq.filler_a);
        w.u32(seq.offset);
        w.u8(seq.reserved_a);
        w.u8(seq.playing);
        w.u8(seq.reserved_b);
        w.u8(seq.filler_b);
    }
    for (const ymz770_spare_slot& slot : chip.spare_slot)
        w.bytes(slot.bytes, sizeof slot.bytes);
}

void ymz770_state_read(ymz770_device& chip, state_reader& in)
{
    std::vector<uint8_t> storage(decoder_size);  // the largest piece
    uint8_t* buffer = storage.data();
    // A piece the chip could not run from counts as a failed read.
    auto refuse = [&](size_t n) {
        in.failed = 1;
        std::memset(buffer, 0, n);
    };

    read_piece(in, buffer, globals_size);
    {
        piece_reader r{buffer};
        chip.index_latch = r.u8();
        chip.mute = r.u8();
        chip.reg0_bit1 = r.u8();
        chip.master_volume = r.u8();
        chip.reserved = r.u8();
        chip.shift = r.u8();
        chip.clip_mode = r.u8();
    }
    for (ymz770_channel& ch : chip.channel) {
        read_piece(in, buffer, channel_head_size);
        if (uint16_t(buffer[0] | buffer[1] << 8) > 255)
            refuse(channel_head_size);
        {
            piece_reader r{buffer};
            ch.phrase = r.u16();
            ch.pan = r.u8();
            r.bytes(ch.reserved_a, 3);
            r.bytes(ch.filler_a, 2);
            ch.volume = r.i32();
            r.bytes(ch.reserved_b, 2);
            ch.volume_reg = r.u8();
            ch.loop = r.u8();
            ch.playing = r.u8();
            ch.last_frame = r.u8();
            ch.hold = r.u8();
            r.bytes(ch.filler_b, 5);
        }

        read_piece(in, buffer, channel_buffer_size);
        {
            piece_reader r{buffer + 8192};
            const int32_t remaining = r.i32();
            const int32_t read_index = r.i32();
            r.i32();
            const int32_t bit_pos = r.i32();
            const bool valid = remaining >= 0 && read_index >= 0 && int64_t(read_index) + remaining <= 4096
                               && bit_pos >= 0;
            if (!valid)
                refuse(channel_buffer_size);
        }
        {
            piece_reader r{buffer};
            for (int16_t& s : ch.decoded)
                s = int16_t(r.u16());
            ch.remaining = r.i32();
            ch.read_index = r.i32();
            ch.phrase_flags = r.i32();
            ch.bit_pos = r.i32();
        }

        read_piece(in, buffer, decoder_size);
        if (ch.decoder) {
            piece_reader r{buffer};
            if (!read_decoder(r, *ch.decoder)) {
                refuse(decoder_size);
                piece_reader zeros{buffer};
                read_decoder(zeros, *ch.decoder);
            }
        }
    }

    read_piece(in, buffer, sequencers_size);
    for (int s = 0; s < 8; ++s)
        if (uint16_t(buffer[20 * s + 4] | buffer[20 * s + 5] << 8) > 255) {
            refuse(sequencers_size);
            break;
        }
    {
        piece_reader r{buffer};
        for (ymz770_sequencer& seq : chip.sequencer) {
            seq.delay = r.u32();
            seq.sequence = r.u16();
            seq.timing_low = r.u8();
            seq.timing_high = r.u8();
            seq.stop_mask = r.u16();
            seq.loop = r.u8();
            seq.filler_a = r.u8();
            seq.offset = r.u32();
            seq.reserved_a = r.u8();
            seq.playing = r.u8();
            seq.reserved_b = r.u8();
            seq.filler_b = r.u8();
        }
    }

    read_piece(in, buffer, spare_slots_size);
    {
        piece_reader r{buffer};
        for (ymz770_spare_slot& slot : chip.spare_slot)
            r.bytes(slot.bytes, sizeof slot.bytes);
    }
}
