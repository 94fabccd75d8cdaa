// The audio queue over a whole run: the frontend plays the test game's
// 1 kHz tone from frame 0 through SDL's disk driver (in real time, so a run
// takes as long as it sounds), and this prints the queue level found at the
// start of each pass after frame 120 (min, median, max), the underruns and
// drops the frontend counted, and the holes in what the device played.
//
//   bench_audio_queue [--frames N] [--latency MS] [--volume V] [--rate HZ] [--real-time] [--levels FILE]
//
// --rate asks the device for another frequency; --real-time makes the disk
// driver keep real time as a sound card does; without it the driver runs at
// its own pace, which is off by up to 13 % depending on the buffer size.
// --levels writes every pass's "AT_MS FRAMES QUEUED_MS" to FILE.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/base/frontend_state.h"
#include "frontend/host/data_folder.h"
#include "tests/frontend/host/disk_audio.h"
#include "tests/frontend/test_adapter.h"

static constexpr uint64_t SETTLING_FRAMES = 120;  // underruns count from here on

int main(int argc, char** argv)
{
    int frames = 3000, latency = 64, volume = 100, rate = 0;
    bool real_time = false;
    const char* levels_path = nullptr;
    for (int i = 1; i < argc; i++) {
        const bool has_value = i + 1 < argc;
        if (!strcmp(argv[i], "--frames") && has_value)
            frames = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--latency") && has_value)
            latency = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--volume") && has_value)
            volume = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--rate") && has_value)
            rate = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--real-time"))
            real_time = true;
        else if (!strcmp(argv[i], "--levels") && has_value)
            levels_path = argv[++i];
        else {
            fprintf(stderr,
                    "usage: %s [--frames N] [--latency MS] [--volume V] [--rate HZ] [--real-time] [--levels FILE]\n",
                    argv[0]);
            return 2;
        }
    }

    std::string root = (std::filesystem::temp_directory_path() / "rq7k-audio-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        perror("mkdtemp");
        return 1;
    }
    const std::string raw = root + "/out.raw", rom = root + "/game.rom";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);

    test_adapter_config config;
    config.frame_rate = 60.024;
    test_adapter_configure(config);
    char name[APP_NAME_CAPACITY];
    fe_app_name(test_adapter_set()->title, name);
    const std::string data = root + "/xdg/Quillbarrow/" + name;
    std::filesystem::create_directories(data);
    std::ofstream(data + "/settings.ini") << "[audio]\nvolume = " << volume << "\nlatency_ms = " << latency << "\n";
    if (!test_adapter_write_rom(rom, "test_a")) {
        fprintf(stderr, "cannot write %s\n", rom.c_str());
        return 1;
    }
    if (real_time)
        disk_audio_keep_real_time();
    disk_audio_ask_frequency(rate);
    disk_audio_watch_queue();

    const std::string frames_text = std::to_string(frames);
    const char* args[] = {argv[0], "--no-menu", "--rom", rom.c_str(), "--frames", frames_text.c_str()};
    const int code = run_frontend_editions(test_adapter_set(), 6, args);

    if (levels_path && !disk_audio_write_levels(levels_path, disk_audio_queue_levels()))
        perror(levels_path);
    const level_summary s = summarise_levels(disk_audio_queue_levels(), SETTLING_FRAMES);
    const tone_report t = analyse_tone(raw, fe.audio_spec.channels, fe.audio_spec.freq);
    printf("device %d Hz, buffer %d frames, latency %d ms, volume %d, %d frames (exit code %d)\n", fe.audio_spec.freq,
           fe.audio_spec.samples, latency, volume, frames, code);
    printf("queue after frame %llu: min %.1f ms, median %.1f ms, max %.1f ms (%zu passes, longest gap %.1f ms)\n",
           static_cast<unsigned long long>(SETTLING_FRAMES), s.min_ms, s.median_ms, s.max_ms, s.count,
           s.longest_gap_ms);
    const double counted = frames > int(SETTLING_FRAMES) ? double(frames) - SETTLING_FRAMES : 1;
    printf("underruns %d (%.1f per 1000 frames), drops %d\n", fe.audio_underruns, fe.audio_underruns * 1000.0 / counted,
           fe.audio_drops);
    printf("tone %.1f ms to %.1f ms: %d holes, longest %.1f ms, %.2f Hz, RMS %.1f\n", t.start_ms, t.end_ms, t.holes,
           t.longest_hole_ms, t.frequency, t.rms);
    std::filesystem::remove_all(root);
    return code;
}
