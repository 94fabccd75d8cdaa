/*
 * Builds in memory a zip archive of a padded program, a NAND image and a sound image split into
 * two members. The sound image is generated on the first call and kept for later ones. The program
 * and sound halves pass through the byte exchange, while the NAND image goes in as it is.
 */
#include "tests/board/synthetic_set/synthetic_set.h"

#include "tests/board/zip_writer.h"
#include "tests/sound/ymz770_test_rom.h"

namespace {

constexpr size_t PROGRAM_SIZE = 0x400000, NAND_SIZE = 0x8400000, SOUND_SIZE = 0x800000;

// The set stores its program and sound files with the bytes of each 16-bit
// word exchanged.
bytes swapped(const uint8_t* data, size_t size)
{
    bytes out(data, data + size);
    // The bound leaves the last byte of an odd-sized input in place.
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

}  // namespace

const std::vector<uint8_t>& synthetic_sound_rom()
{
    static const std::vector<uint8_t> rom = [] {
        test_rom r;
        std::vector<layer2_frame> frames;
        for (uint32_t k = 0; k < 24; ++k)
            frames.push_back(phrase_frame(12, 100 + k));
        r.add_phrase(0, frames);
        r.image.resize(SOUND_SIZE, 0);
        return r.image;
    }();
    return rom;
}

std::vector<uint8_t> synthetic_set_archive(const std::vector<uint8_t>& program)
{
    std::vector<uint8_t> padded = program;
    padded.resize(PROGRAM_SIZE, 0);
    bytes nand(NAND_SIZE, 0xFF);
    // The multiplication wraps to a byte: index 20 gives 260, stored as 4.
    for (size_t i = 0; i < 2112; ++i)
        nand[i] = uint8_t(i * 13);
    const std::vector<uint8_t>& sound = synthetic_sound_rom();
    return make_zip({{"tormek_u4", swapped(padded.data(), PROGRAM_SIZE), true, {}, {}, {}},
                     {"tormek_u2", nand, true, {}, {}, {}},
                     {"u23", swapped(sound.data(), SOUND_SIZE / 2), true, {}, {}, {}},
                     {"u24", swapped(sound.data() + SOUND_SIZE / 2, SOUND_SIZE / 2), true, {}, {}, {}}});
}
