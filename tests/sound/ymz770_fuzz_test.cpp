// Seeded random register-write and render scripts over a ROM of real
// phrases, random bytes and random table entries; run under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ymz770_test_rom.h"

namespace {

// Runs six random scripts against the chip, each on a new ROM whose tables point at valid phrases,
// at noise or at any 24-bit address. Each of the 400 steps does a few register writes and one
// render, checking that both outputs are finite. At intervals the chip loads its own saved state,
// which must give the same bytes when saved again, and is reset so that later steps start from
// idle.
TEST(Ymz770Fuzz, RandomScriptsRunClean)
{
    std::mt19937 rng(770);
    for (int script = 0; script < 6; ++script) {
        test_rom rom;
        for (int p = 0; p < 6; ++p) {
            // Block counts run up to 39, past the 36 blocks that make a full frame.
            layer2_frame f = phrase_frame(int(rng() % 40), rng());
            f.mode = int(rng() % 4);
            rom.add_phrase(p, {phrase_frame(36, rng()), f});
        }
        std::vector<uint8_t> noise(3000);
        for (uint8_t& b : noise)
            b = uint8_t(rng());
        const uint32_t noise_at = rom.append(noise);
        for (int p = 6; p < 256; ++p)
            rom.set_phrase(p, rng() % 2 ? noise_at + rng() % 3000 : rng() & 0xFFFFFF, uint8_t(rng() % 8));
        for (int s = 0; s < 256; ++s)
            rom.set_sequence(s, rng() % 2 ? noise_at + rng() % 3000 : rng() & 0xFFFFFF);

        test_chip t(rom.image);
        std::vector<float> first(300), second(300);
        for (int step = 0; step < 400; ++step) {
            const int writes = int(rng() % 6);
            for (int w = 0; w < writes; ++w)
                ymz770_write(t.chip(), rng() % 8, uint8_t(rng()));
            // A length of 0 is drawn too, and the maximum of 299 stays inside the 300-element
            // buffers.
            const int n = int(rng() % 300);
            ymz770_update(t.chip(), first.data(), second.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(first[size_t(i)]) && std::isfinite(second[size_t(i)]));
            if (step % 97 == 0) {
                const state_stream saved = t.state();
                state_reader r = state_reader_over(saved.data(), saved.size());
                ymz770_state_read(t.chip(), r);
                ASSERT_FALSE(r.failed);
                ASSERT_EQ(t.state(), saved);
            }
            if (step % 150 == 149)
                ymz770_reset(t.chip());
        }
    }
}

}  // namespace
