// mpeg_decode_speed STREAM...: decode speed of our Layer II decoder in
// multiples of real time, side by side with mpg123 (when it is on the PATH)
// decoding the same streams without output.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/mpeg_audio.h"

extern char** environ;

namespace {

using seconds = std::chrono::duration<double>;
using clock_type = std::chrono::steady_clock;

struct stream_info {
    std::vector<uint8_t> bytes;
    double duration = 0;  // seconds of audio
};

// Decodes the whole stream once; returns the seconds of audio it holds.
double decode_stream(const std::vector<uint8_t>& bytes)
{
    mpeg_audio decoder(bytes.data(), mpeg_audio::FORMAT_LAYER2 | mpeg_audio::FORMAT_LAYER2_LSF, false, 0);
    int16_t frame[mpeg_audio::MAX_OUTPUT_VALUES];
    int32_t pos = 0, count = 0, rate = 0, channels = 0;
    double duration = 0;
    while (decoder.decode_frame(pos, int32_t(bytes.size() * 8), frame, count, rate, channels))
        if (rate != 0)
            duration += double(count) / rate;
    return duration;
}

// Runs mpg123 once over `repeats` copies of the stream list; seconds taken,
// or a negative value when it cannot run.
double time_mpg123(const std::vector<std::string>& paths, int repeats)
{
    std::vector<std::string> args = {"mpg123", "-q", "-t"};
    for (int r = 0; r < repeats; ++r)
        args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = clock_type::now();
    pid_t pid;
    if (posix_spawnp(&pid, "mpg123", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mpeg_decode_speed STREAM...\n");
        return 2;
    }
    std::vector<std::string> paths(argv + 1, argv + argc);
    std::vector<stream_info> streams;
    double audio_seconds = 0;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "mpeg_decode_speed: cannot read %s\n", path.c_str());
            return 1;
        }
        stream_info s;
        s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        s.duration = decode_stream(s.bytes);
        audio_seconds += s.duration;
        streams.push_back(std::move(s));
    }
    if (audio_seconds <= 0) {
        std::fprintf(stderr, "mpeg_decode_speed: the streams hold no audio\n");
        return 1;
    }

    // Enough passes for about two seconds of work on either side.
    int repeats = 1;
    double ours = 0;
    for (;;) {
        const auto start = clock_type::now();
        for (int r = 0; r < repeats; ++r)
            for (const stream_info& s : streams)
                decode_stream(s.bytes);
        ours = seconds(clock_type::now() - start).count();
        if (ours >= 2.0 || repeats >= (1 << 20))
            break;
        repeats = ours > 0.01 ? int(repeats * 2.0 / ours) + 1 : repeats * 16;
    }
    const double ours_speed = audio_seconds * repeats / ours;
    std::printf("audio: %.2f s in %zu stream(s), %d passes\n", audio_seconds, streams.size(), repeats);
    std::printf("mpeg_audio: %.0fx real time\n", ours_speed);

    const double theirs = time_mpg123(paths, repeats);
    if (theirs <= 0) {
        std::printf("mpg123: not run (not found or failed)\n");
        return 0;
    }
    const double theirs_speed = audio_seconds * repeats / theirs;
    std::printf("mpg123: %.0fx real time (including its start-up)\n", theirs_speed);
    std::printf("ratio mpeg_audio / mpg123: %.2f\n", ours_speed / theirs_speed);
    return 0;
}
