// FESTATE1 containers (slot files, "--state" files): any bytes give the
// payload, lying inside the data, or a terminated reason; a slot entry is
// filled only with a thumbnail size the reader accepts. The check from the
// head alone (the slot index) takes every container the whole read takes.
#include <cstdio>
#include <cstring>
#include <memory>

#include "frontend/files/festate.h"
#include "fuzz/frontend_game.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_host_test_game();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);  // exactly the input
    if (size)
        std::memcpy(bytes.get(), data, size);
    slot_info slot{};
    char error[200];
    size_t n = 0;
    const uint8_t* payload = festate_read(bytes.get(), size, &slot, &n, error, sizeof error);
    if (payload) {
        fuzz_require(payload >= bytes.get() && n <= size && payload + n <= bytes.get() + size,
                     "the payload lies outside the data");
        fuzz_require(slot.thumb_width >= 1 && slot.thumb_width <= 1024,
                     "an accepted thumbnail width outside 1 to 1024");
    } else {
        fuzz_require(std::memchr(error, '\0', sizeof error) != nullptr, "unterminated reason");
        fuzz_require(error[0] != '\0', "a refusal without a reason");
    }
    FILE* file = size ? fmemopen(bytes.get(), size, "rb") : nullptr;
    if (file) {
        slot_info head_slot{};
        char head_error[200];
        const bool usable = festate_file_head(file, 0, size, &head_slot, head_error, sizeof head_error);
        std::fclose(file);
        fuzz_require(usable || !payload, "the head check refuses a container the whole read takes");
        fuzz_require(usable || std::memchr(head_error, '\0', sizeof head_error) != nullptr, "unterminated head reason");
        if (usable)
            fuzz_require(head_slot.thumb_width >= 1 && head_slot.thumb_width <= 1024,
                         "a thumbnail width outside 1 to 1024 taken from the head");
    }
    return 0;
}
