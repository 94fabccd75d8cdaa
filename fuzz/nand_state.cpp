// The NAND flash record: each accepted input round-trips, then the device
// reads, programs and erases a little from it. The image stays loaded
// between inputs; the blocks an input dirtied are erased back first.
#include <algorithm>

#include "board/nand_device.h"
#include "fuzz/fuzz_check.h"

namespace {

nand_device& device()
{
    static nand_device* nand = [] {
        nand_device* n = new nand_device;
        nand_configure(n);
        nand_load_image(n, nullptr, 0);
        return n;
    }();
    return *nand;
}

void clean(nand_device& nand)
{
    const uint32_t block = nand_block_size(nand);
    for (size_t b = 0; b < nand.dirty_blocks.size(); ++b)
        if (nand.dirty_blocks[b]) {
            std::fill_n(nand.image.begin() + int64_t(b * block), block, uint8_t(0xFF));
            nand.dirty_blocks[b] = 0;
        }
    nand_reset(&nand);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nand_device& nand = device();
    clean(nand);
    state_reader r = state_reader_over(data, size);
    nand_state_read(&nand, r);
    if (r.failed)
        return 0;
    fuzz_state_round_trip([&](state_stream& out) { nand_state_write(&nand, out); },
                          [&](state_reader& in) { nand_state_read(&nand, in); });
    for (int i = 0; i < 8; ++i)
        nand_read_data(&nand);
    const uint8_t commands[] = {0x70, 0x90, 0x00, 0x30, 0x80, 0x10, 0x60, 0xD0, 0xFF};
    for (uint8_t command : commands) {
        nand_command(&nand, command);
        for (int i = 0; i < 4; ++i)
            nand_address(&nand, uint8_t(i * 37));
        nand_write_data(&nand, 0x5A);
        nand_read_data(&nand);
    }
    return 0;
}
