// Rewind contents, compressed here as a snapshot compresses them: an
// accepted delta (restored with step when the input's length is odd) is
// followed by three frames and a new snapshot.
#include <cstdlib>
#include <vector>

#include "board/rewind.h"
#include "fuzz/board_rig.h"
#include "platform/deflate_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    board_state& b = fuzz_board();
    if (!b.rewind_base_valid)
        rewind_take_base(b);
    const size_t bound = zlib_compress_bound(size);
    std::vector<uint8_t> delta(REWIND_HEADER_BYTES + bound);
    size_t packed = 0;
    if (!zlib_compress(data, size, delta.data() + REWIND_HEADER_BYTES, bound, &packed, deflate_level::fast))
        return 0;
    for (int i = 0; i < 4; ++i) {
        delta[size_t(i)] = uint8_t(size >> (8 * i));
        delta[4 + size_t(i)] = uint8_t(packed >> (8 * i));
    }
    if (!rewind_apply_delta(b, delta.data(), REWIND_HEADER_BYTES + packed, size & 1))
        return 0;
    fuzz_run_frames(b, 3);
    size_t length = 0;
    std::free(rewind_make_delta(b, length));
    return 0;
}
