// Game profiles: any bytes give a loaded profile that passed its checks or
// a rejected one with its reason, and nothing is read past the text.
#include <cstdint>
#include <cstring>
#include <memory>

#include "frontend/game/game_profile.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size ? size : 1]);  // exactly the input, no terminator
    if (size)
        std::memcpy(text.get(), data, size);
    game_profile profile;
    int loaded = parse_profile(&profile, text.get(), size);
    fuzz_require(loaded == profile.loaded, "result and loaded flag disagree");
    fuzz_require((loaded == 1) == (profile.error[0] == '\0'), "a rejection without a reason");
    fuzz_require(std::memchr(profile.error, '\0', sizeof profile.error) != nullptr, "unterminated error");
    if (loaded) {
        fuzz_require(uint32_t(profile.players) <= 8, "players outside 0 to 8");
        fuzz_require(profile.aspect == 0
                         || (profile.aspect >= PROFILE_ASPECT_MIN && profile.aspect <= PROFILE_ASPECT_MAX),
                     "aspect neither 0 nor within 1:4 to 4:1");
        for (int32_t feature : profile.features)
            fuzz_require(feature >= -1 && feature <= 1, "feature switch outside -1 to 1");
    }
    return 0;
}
