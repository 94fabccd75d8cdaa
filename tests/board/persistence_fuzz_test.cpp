// A seeded fuzz loop over the three readers of outside bytes: save-state
// payloads, rewind contents (damaged before compression) and NVRAM blobs.
// Nothing may crash, leak or hang; every accepted input is followed by three
// frames.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "board/game_adapters.h"
#include "board_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t interesting[] = {0,   1,    2,    16,   33,    35,    64,         65,         255,
                                    256, 4095, 4096, 4097, 16000, 32768, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

// Damage where the values matter most (the first `hot` bytes and the last
// hundred), or cut the input short.
void damage(bytes& p, std::mt19937& rng, size_t hot)
{
    // Makes one to four changes to the input, and stops early if a cut leaves nothing, which also
    // keeps the modulo below from dividing by zero.
    const size_t n = 1 + rng() % 4;
    for (size_t i = 0; i < n && !p.empty(); ++i) {
        const uint32_t kind = rng() % 5;
        const size_t tail = p.size() > 100 ? p.size() - 100 : 0;
        // Kind 1 flips bits in the last hundred bytes, kind 2 writes a 32-bit value low byte
        // first, kind 3 cuts, and the others flip bits among the hot bytes. Kind 2 with fewer than
        // four bytes left becomes a flip.
        size_t at = kind == 1 ? tail + rng() % (p.size() - tail) : rng() % std::min(hot, p.size());
        if (kind == 2 && at + 4 <= p.size()) {
            const uint32_t v = interesting[rng() % std::size(interesting)];
            for (int k = 0; k < 4; ++k)
                p[at + size_t(k)] = uint8_t(v >> (8 * k));
        } else if (kind == 3) {
            p.resize(rng() % p.size());
        } else {
            // The mask is 1 to 255 and never 0, so the byte does change.
            p[at] ^= uint8_t(1 + rng() % 255);
        }
    }
}

// Builds a rewind delta: content length and compressed length, four bytes each with the low byte
// first, then the zlib stream. The buffer starts at the worst-case size and is trimmed once
// compress2 has set the real one.
bytes pack(const bytes& content)
{
    uLongf size = compressBound(uLong(content.size()));
    bytes delta(8 + size);
    compress2(delta.data() + 8, &size, content.data(), uLong(content.size()), 1);
    for (int i = 0; i < 4; ++i) {
        delta[size_t(i)] = uint8_t(content.size() >> (8 * i));
        delta[4 + size_t(i)] = uint8_t(size >> (8 * i));
    }
    delta.resize(8 + size);
    return delta;
}

// Passed by value, the length could be copied before the snapshot call in the same argument list
// sets it. The block is owned here and freed after the copy.
bytes take(uint8_t* block, const size_t& length)  // length read after the call that sets it
{
    bytes out(block, block + length);
    std::free(block);
    return out;
}

class PersistenceFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (synthetic_set_zip().empty())
            GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
        adapter_interpreter = true;
        char msg[512] = "";
        ASSERT_TRUE(adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg)) << msg;
        adapter_set_inputs(0x00410111);
        run(20);
    }
    void TearDown() override
    {
        adapter_unload();
        adapter_interpreter = false;
    }
    void run(int frames)
    {
        std::vector<int16_t> samples(2 * 4096);
        int32_t count = 0;
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(adapter_run_frame(samples.data(), &count, nullptr, 0), 0);
    }
};

TEST_F(PersistenceFuzz, DamagedInputsNeverBreakTheBoard)
{
    std::mt19937 rng(7);
    size_t length = 0;
    const bytes state = take(adapter_save_state(&length), length);
    for (int i = 0; i < 40; ++i) {
        // Each round damages a fresh copy, so changes do not pile up.
        bytes p = state;
        damage(p, rng, 6000);
        if (adapter_load_state(p.data(), p.size(), nullptr, 0))
            run(3);
    }

    adapter_rewind_reset();
    // The first snapshot is only freed; the one taken two frames later supplies the content to
    // damage.
    take(adapter_rewind_snapshot(&length), length);
    run(2);
    const bytes delta = take(adapter_rewind_snapshot(&length), length);
    bytes content(uint32_t(delta[0] | delta[1] << 8 | delta[2] << 16 | uint32_t(delta[3]) << 24));
    uLongf size = uLongf(content.size());
    ASSERT_EQ(uncompress(content.data(), &size, delta.data() + 8, uLong(delta.size() - 8)), Z_OK);
    for (int i = 0; i < 40; ++i) {
        bytes c = content;
        damage(c, rng, 6000);
        // Packing after the damage gives a stream that inflates, so the damage reaches the code
        // that reads the content.
        const bytes d = pack(c);
        if (adapter_rewind_restore(d.data(), d.size(), int(rng() % 2)))
            run(3);
    }

    // One entry for block 9, with 0x3C in the EEPROM and the block.
    bytes blob(520 + 135172, 0x3C);
    blob[0] = 'Q', blob[1] = 'E', blob[2] = 'M', blob[3] = 'N';
    blob[516] = 1, blob[517] = blob[518] = blob[519] = 0;
    blob[520] = 9, blob[521] = blob[522] = blob[523] = 0;
    for (int i = 0; i < 20; ++i) {
        bytes b = blob;
        // The first 530 bytes hold the magic, the EEPROM, the count and the block index at 520.
        damage(b, rng, 530);
        if (adapter_nvram_load(b.data(), b.size()))
            run(3);
    }
}

}  // namespace
