// ymz770_render_speed: YMZ770 rendering speed in multiples of real time with
// all eight register-reachable channels playing looping phrases of busy
// Layer II frames (mono, 16 kHz, every subband allocated) from a synthetic ROM.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "sound/mpeg_audio_tables.h"
#include "sound/ymz770.h"

namespace {

struct bit_writer {
    std::vector<uint8_t>& bytes;
    uint64_t bits = 0;

    void put(uint32_t value, int n)  // n at most 32
    {
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if ((bits & 7) == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (bits & 7));
        }
    }
};

// One chip frame of 36 blocks, allocation table 4, random content.
void write_frame(std::vector<uint8_t>& rom, std::mt19937& rng)
{
    bit_writer w{rom};
    w.put(0xFFF, 12);
    w.put(2, 3);  // low sampling rate
    w.put(0, 1);
    w.put(12, 4);  // b: 36 blocks
    w.put(2, 2);   // 16 kHz
    w.put(0, 2);   // v
    w.put(3, 2);   // one channel
    w.put(0, 2);
    w.put(4, 3);  // table
    w.put(0, 1);
    const int table = 4;
    int quant[32] = {};
    for (int sb = 0; sb < mpeg_sblimit_table[table]; ++sb) {
        const int nbal = mpeg_nbal_table[table][sb];
        const uint32_t code = 1 + rng() % ((1u << nbal) - 1);
        w.put(code, nbal);
        quant[sb] = mpeg_alloc_table[table][sb][code];
    }
    for (int sb = 0; sb < mpeg_sblimit_table[table]; ++sb)
        w.put(0, 2);  // one scale factor for the frame
    for (int sb = 0; sb < mpeg_sblimit_table[table]; ++sb)
        w.put(8 + rng() % 20, 6);
    for (int g = 0; g < 12; ++g)
        for (int sb = 0; sb < mpeg_sblimit_table[table]; ++sb) {
            const mpeg_quant_class& q = mpeg_quant_classes[quant[sb]];
            if (q.grouped)
                w.put(rng() % uint32_t(q.levels * q.levels * q.levels), q.codeword_bits);
            else
                for (int i = 0; i < 3; ++i)
                    w.put(rng() % uint32_t(q.levels), q.sample_bits);
        }
}

}  // namespace

int main()
{
    std::mt19937 rng(16000);
    std::vector<uint8_t> rom(0x800, 0);
    for (int p = 0; p < 8; ++p) {
        while (rom.size() % 4)
            rom.push_back(0);
        const uint32_t at = uint32_t(rom.size());
        rom[4 * p + 1] = uint8_t(at >> 16);
        rom[4 * p + 2] = uint8_t(at >> 8);
        rom[4 * p + 3] = uint8_t(at);
        for (int f = 0; f < 20; ++f)
            write_frame(rom, rng);
        std::vector<uint8_t> end_frame;  // a frame without blocks ends the phrase
        bit_writer w{end_frame};
        w.put(0xFFF, 12);
        w.put(2, 3);
        w.put(0, 5);  // ignored bit, b = 0
        w.put(2, 2);  // 16 kHz
        w.put(0, 2);  // v = 0
        w.put(3, 2);  // one channel
        w.put(0, 2);
        w.put(4, 3);
        w.put(0, 1);
        for (int bit = 0; bit < 4 * 4 + 7 * 3 + 19 * 2; ++bit)
            w.put(0, 1);  // nothing allocated
        rom.insert(rom.end(), end_frame.begin(), end_frame.end());
    }

    ymz770_device* chip = new ymz770_device{};
    chip->hook = &chip->stream_hook;
    ymz770_bind_rom(*chip, rom.data(), rom.size());
    ymz770_reset(*chip);
    auto reg = [&](uint8_t index, uint8_t data) {
        ymz770_write(*chip, 0, index);
        ymz770_write(*chip, 1, data);
    };
    reg(0x01, 64);
    reg(0x02, 0x15);
    for (int c = 0; c < 8; ++c) {
        reg(uint8_t(0x40 + 4 * c), uint8_t(c));
        reg(uint8_t(0x41 + 4 * c), 100);
        reg(uint8_t(0x42 + 4 * c), uint8_t(2 * c));
        reg(uint8_t(0x43 + 4 * c), 0x03);  // start, loop for ever
    }

    const int32_t block = 320;  // 20 ms, the board's update period
    std::vector<float> first(block), second(block);
    const auto start = std::chrono::steady_clock::now();
    int64_t samples = 0;
    double elapsed = 0;
    while (elapsed < 2.0) {
        for (int i = 0; i < 50; ++i)
            ymz770_update(*chip, first.data(), second.data(), block);
        samples += 50 * block;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    int playing = 0;
    for (int c = 0; c < 8; ++c)
        playing += chip->channel[c].playing;
    std::printf("ymz770: %.0fx real time (%lld samples at 16 kHz in %.2f s, %d channels playing)\n",
                double(samples) / 16000.0 / elapsed, static_cast<long long>(samples), elapsed, playing);
    ymz770_free_decoders(*chip);
    delete chip;
    return 0;
}
