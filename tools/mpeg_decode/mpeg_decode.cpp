// mpeg_decode INPUT OUTPUT.wav: decodes a raw MPEG-1/2 Layer II stream with
// ISO headers and writes it as a 16-bit PCM WAV file at the stream's rate
// and channel count.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "sound/mpeg_audio.h"

namespace {

bool read_file(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Stream-buffer iterators take the bytes unformatted; ordinary stream iterators would skip
    // whitespace values and damage the data.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Low byte first, as WAV fields and samples require. put_u32 builds on this by writing the low
// half first.
void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// Builds the complete file in memory, a 44-byte header and then the samples, and writes it in one
// go. The samples must already be interleaved by channel.
bool write_wav(const char* path, const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels)
{
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> file;
    file.reserve(44 + data_bytes);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36 plus the data. For 2304
    // values that is 4608 data bytes and a field of 4644.
    put_u32(file, 36 + data_bytes);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(file, 16);
    put_u16(file, 1);  // PCM
    put_u16(file, channels);
    put_u32(file, rate);
    // Bytes per second, then bytes per sample across the channels: 48000 Hz stereo gives 192000
    // and 4.
    put_u32(file, rate * channels * 2);
    put_u16(file, channels * 2);
    put_u16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put_u32(file, data_bytes);
    for (int16_t s : samples)
        put_u16(file, uint16_t(s));
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // can also report an error from flushing buffered data, which fwrite would not have shown.
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mpeg_decode INPUT OUTPUT.wav\n");
        return 2;
    }
    const char* input = argv[1];
    const char* output = argv[2];
    std::vector<uint8_t> stream;
    if (!read_file(input, stream)) {
        std::fprintf(stderr, "mpeg_decode: cannot read %s: %s\n", input, std::strerror(errno));
        return 1;
    }
    // Bit positions are 32-bit.
    if (stream.size() > size_t(std::numeric_limits<int32_t>::max() / 8)) {
        std::fprintf(stderr, "mpeg_decode: %s is too large (at most %d bytes)\n", input,
                     std::numeric_limits<int32_t>::max() / 8);
        return 1;
    }

    mpeg_audio decoder(stream.data(), mpeg_audio::FORMAT_LAYER2 | mpeg_audio::FORMAT_LAYER2_LSF, false, 0);
    // The size check above keeps this product in range: 268435455 bytes give 2147483640 bits, just
    // below the int32_t maximum.
    const int32_t limit = int32_t(stream.size() * 8);
    std::vector<int16_t> samples;
    int16_t frame[mpeg_audio::MAX_OUTPUT_VALUES];
    int32_t pos = 0;
    int32_t count = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t stream_rate = 0;
    int32_t stream_channels = 0;
    long frames = 0;
    long skipped = 0;
    // The loop never moves pos itself and relies on decode_frame to advance it, also for frames
    // that are then skipped.
    while (decoder.decode_frame(pos, limit, frame, count, rate, channels)) {
        // True only for the first decoded frame, which fixes the format of the whole output.
        if (frames + skipped == 0) {
            stream_rate = rate;
            stream_channels = channels;
        }
        // A WAV header holds one rate and one channel count, so a differing frame is dropped
        // rather than converted. After a 48000 Hz first frame, a 44100 Hz one is only counted.
        if (rate != stream_rate || channels != stream_channels) {
            ++skipped;
            continue;
        }
        ++frames;
        // count is per channel: 1152 samples in stereo append 2304 values.
        samples.insert(samples.end(), frame, frame + count * channels);
    }
    // The first frame always matches itself, so zero here means that nothing was decoded at all.
    // Skipped frames, by contrast, only cause a warning and the file is still written.
    if (frames == 0) {
        std::fprintf(stderr, "mpeg_decode: no MPEG-audio Layer II frame in %s\n", input);
        return 1;
    }
    if (skipped != 0)
        std::fprintf(stderr, "mpeg_decode: skipped %ld frames whose rate or channel count differs from the first\n",
                     skipped);
    if (!write_wav(output, samples, uint32_t(stream_rate), uint32_t(stream_channels))) {
        std::fprintf(stderr, "mpeg_decode: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    return 0;
}
