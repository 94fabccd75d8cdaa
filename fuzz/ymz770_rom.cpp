// The YMZ770 playing arbitrary sound-ROM bytes: the first input bytes are
// register writes (index, value pairs up to a 0xFF index), the rest is the
// ROM; the chip starts every channel and sequencer and renders a while.
#include <algorithm>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/sound/ymz770_test_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    while (at + 1 < size && data[at] != 0xFF && writes.size() < 64) {
        writes.emplace_back(data[at], data[at + 1]);
        at += 2;
    }
    at = std::min(size, at + 1);
    test_chip chip(std::vector<uint8_t>(data + at, data + size));
    chip.reg(0x01, 0xFF);
    chip.reg(0x02, 0x07);
    for (int c = 0; c < 8; ++c) {
        chip.reg(uint8_t(0x40 + 4 * c), uint8_t(c));
        chip.reg(uint8_t(0x41 + 4 * c), 0x80);
        chip.reg(uint8_t(0x43 + 4 * c), 0x03);
    }
    for (int s = 0; s < 8; ++s) {
        chip.reg(uint8_t(0x80 + 16 * s), uint8_t(s));
        chip.reg(uint8_t(0x81 + 16 * s), 0x03);
    }
    for (const auto& [index, value] : writes)
        chip.reg(index, value);
    for (int i = 0; i < 8; ++i)
        chip.render(1024);
    return 0;
}
