// The Layer II frame decoder: the first byte chooses the header formats,
// the bit order and the frame alignment; the rest is the stream, decoded
// frame after frame to its end.
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sound/mpeg_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    const int32_t formats = (data[0] & 0x1F) ? data[0] & 0x1F : mpeg_audio::FORMAT_LAYER2;
    const bool lsb_first = data[0] & 0x20;
    const int32_t align = (data[0] & 0x40) ? 8 : 0;
    const std::vector<uint8_t> stream(data + 1, data + size);
    mpeg_audio decoder(stream.data(), formats, lsb_first, align);
    int16_t out[mpeg_audio::MAX_OUTPUT_VALUES];
    int32_t pos = 0, count = 0, rate = 0, channels = 0;
    const int32_t limit = int32_t(stream.size() * 8);
    for (int frames = 0; frames < 256; ++frames) {
        const int32_t before = pos;
        count = 0;
        if (!decoder.decode_frame(pos, limit, out, count, rate, channels))
            break;
        fuzz_require(pos > before && pos <= limit, "the position moves forward within the stream");
        fuzz_require(count >= 0 && count * channels <= mpeg_audio::MAX_OUTPUT_VALUES, "sample count");
        // The chip's own header may name rate 0; an ISO header never does.
        fuzz_require(rate > 0 || (formats & mpeg_audio::FORMAT_CHIP), "an ISO frame has a sampling rate");
    }
    return 0;
}
