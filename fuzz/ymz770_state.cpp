// The YMZ770 section: each accepted input round-trips on a chip bound to a
// small sound ROM, then the chip renders a little from it.
#include "fuzz/fuzz_check.h"
#include "tests/sound/ymz770_test_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test_chip& chip = *[] {
        test_rom rom;
        for (int p = 0; p < 4; ++p)
            rom.add_phrase(p, {phrase_frame(36, uint32_t(10 + p)), phrase_frame(5 + p, uint32_t(20 + p))});
        rom.add_sequence(0, {0x40, 0, 0x41, 200, 0x43, 0x03, 0x0E, 0, 0x0F, 0});
        return new test_chip(rom.image);
    }();
    ymz770_reset(chip.chip());
    state_reader r = state_reader_over(data, size);
    ymz770_state_read(chip.chip(), r);
    if (r.failed)
        return 0;
    fuzz_state_round_trip([&](state_stream& out) { ymz770_state_write(chip.chip(), out); },
                          [&](state_reader& in) { ymz770_state_read(chip.chip(), in); });
    chip.render(700);
    return 0;
}
