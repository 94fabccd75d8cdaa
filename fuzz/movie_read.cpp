// FEMOVIE1 files: any bytes are refused with a notice or give a start state
// inside the file, which festate_read then checks; the played words follow
// it. The start state's head is checked in the open file first, and takes
// every start state the whole read takes.
#include <cstdio>
#include <cstring>
#include <memory>

#include "frontend/files/festate.h"
#include "frontend/files/input_movie.h"
#include "fuzz/frontend_game.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_host_test_game();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);  // exactly the input
    if (size)
        std::memcpy(bytes.get(), data, size);
    uint32_t n = 0;
    if (movie_check(bytes.get(), size, &n))
        return 0;
    fuzz_require(MOVIE_HEADER_SIZE + uint64_t(n) <= size, "the start state runs past the file");
    char error[200];
    size_t payload_length = 0;
    const uint8_t* start = bytes.get() + MOVIE_HEADER_SIZE;
    const uint8_t* payload = festate_read(start, n, nullptr, &payload_length, error, sizeof error);
    if (payload)
        fuzz_require(payload >= start && payload + payload_length <= start + n,
                     "the payload lies outside the start state");
    if (FILE* file = fmemopen(bytes.get(), size, "rb")) {
        char head_error[200];
        const bool usable = festate_file_head(file, MOVIE_HEADER_SIZE, n, nullptr, head_error, sizeof head_error);
        std::fclose(file);
        fuzz_require(usable || !payload, "the head check refuses a start state the whole read takes");
    }
    return 0;
}
