// NVRAM blobs: an accepted blob boots the board with its EEPROM image and
// NAND change list; the blob built then carries the same EEPROM, and the
// board runs three frames.
#include <cstring>
#include <vector>

#include "board/nvram_blob.h"
#include "fuzz/board_rig.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!nvram_blob_accepted(data, size))
        return 0;
    board_state& b = fuzz_board();
    board_boot(&b, data + NVRAM_EEPROM_OFFSET, NVRAM_LIST_OFFSET - NVRAM_EEPROM_OFFSET, data + NVRAM_LIST_OFFSET,
               size - NVRAM_LIST_OFFSET);
    std::vector<uint8_t> blob;
    nvram_build(b, blob);
    fuzz_require(std::memcmp(blob.data() + NVRAM_EEPROM_OFFSET, data + NVRAM_EEPROM_OFFSET,
                             NVRAM_LIST_OFFSET - NVRAM_EEPROM_OFFSET)
                     == 0,
                 "the EEPROM image does not come back");
    fuzz_run_frames(b, 3);
    return 0;
}
