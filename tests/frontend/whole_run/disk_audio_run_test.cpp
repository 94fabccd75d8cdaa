// Whole runs of the test host through SDL's disk audio driver, kept to real
// time: the test game's tone must come out of the device without a hole,
// at its pitch and level, at both device rates and across the latency
// range. (The queue's peak is not judged here: seven runs side by side
// delay the device threads' wake-ups, which a sound card does not have;
// the level control's own test and bench_audio_queue show it.) The runs
// play side by side, since each takes as long as it sounds.
//
// A loaded machine holds a process up for hundreds of milliseconds: the
// main loop then stops for longer than the queue's cushion lasts, the queue
// runs dry and the device plays silence; and the queue stays low after such
// a stall until the rate correction has made the time up. The level control
// keeping the queue from running dry is judged by its own test, which no
// load disturbs. Here each hole is placed in time (the device buffer it
// starts in was filled at a recorded wake-up of the device thread) and set
// against the queue level the main loop saw when its pass before began: a
// hole where the device had taken more since then than the queue held may
// be the queue running dry. The frontend also counts each time it finds
// the queue empty after its first 120 frames (the underruns its log names
// at exit), which catches a dry-out that the placement misses: holes beyond
// both are silence inside the queued sound, which no load makes, and fail
// the run on a quiet machine and a busy one alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/host/data_folder.h"
#include "tests/frontend/host/disk_audio.h"
#include "tests/frontend/test_adapter.h"
#include "tests/temp_folder.h"
#include "tests/frontend/x_session.h"

namespace {

constexpr int RUN_FRAMES = 180;  // three seconds of tone

struct run_case {
    int rate, latency_ms, volume;
};

class DiskAudioRun : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        test_adapter_configure();
        ASSERT_TRUE(test_adapter_write_rom(at("game.rom"), "test_a"));
    }
    // Starts the case's run in a folder of its own.
    void start(const run_case& c, process* p, std::string* folder)
    {
        *folder = at(std::to_string(c.rate) + "-" + std::to_string(c.latency_ms) + "-" + std::to_string(c.volume));
        char name[APP_NAME_CAPACITY];
        fe_app_name(test_adapter_set()->title, name);
        const std::string data = *folder + "/xdg/Quillbarrow/" + name;
        std::filesystem::create_directories(data);
        write_text(data + "/settings.ini", "[audio]\nvolume = " + std::to_string(c.volume)
                                               + "\nlatency_ms = " + std::to_string(c.latency_ms) + "\n");
        ASSERT_TRUE(p->start(
            FE_TEST_HOST, {"--no-menu", "--rom", at("game.rom"), "--frames", std::to_string(RUN_FRAMES)},
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + *folder + "/out.raw",
             "XDG_DATA_HOME=" + *folder + "/xdg", "XDG_CACHE_HOME=" + *folder + "/cache", "FE_TEST_DISK_REAL_TIME=1",
             "FE_TEST_AUDIO_RATE=" + std::to_string(c.rate), "FE_TEST_QUEUE_LEVELS=" + *folder + "/levels.txt",
             "FE_TEST_DEVICE_WAKES=" + *folder + "/wakes.txt"}));
        log_paths.push_back(data + "/frontend.log");
    }
    std::vector<std::string> log_paths;
};

// The holes that are not the queue running dry. The device takes a buffer
// at each wake-up; a hole whose buffer was filled after more wake-ups since
// the main loop's last pass began than the queue then held buffers may be
// the queue running dry, should that pass's sound have come late (the
// machine held it up). Any other hole is silence in sound that was queued.
std::vector<tone_hole> holes_in_queued_sound(const tone_report& t, const std::vector<double>& wakes,
                                             const std::vector<queue_level>& levels, size_t buffer_frames,
                                             double buffer_ms)
{
    std::vector<tone_hole> left;
    for (const tone_hole& h : t.hole_list) {
        const size_t buffer = h.first_frame / buffer_frames;
        const double filled_ms = buffer > 0 && buffer <= wakes.size() ? wakes[buffer - 1] : -1;
        const auto after =
            std::find_if(levels.begin(), levels.end(), [&](const queue_level& l) { return l.at_ms > filled_ms; });
        if (filled_ms < 0 || after == levels.begin()) {
            left.push_back(h);  // outside the recorded run: cannot be placed
            continue;
        }
        const queue_level& pass = *std::prev(after);
        const auto taken =
            std::count_if(wakes.begin(), wakes.end(), [&](double w) { return w > pass.at_ms && w <= filled_ms; });
        if (pass.queued_ms >= double(taken) * buffer_ms)
            left.push_back(h);
    }
    return left;
}

TEST_F(DiskAudioRun, ToneHasNoHoleAtEitherRateAcrossTheLatencyRange)
{
    const run_case cases[] = {{48000, 16, 100}, {48000, 64, 100},  {48000, 250, 100}, {44100, 16, 100},
                              {44100, 64, 100}, {44100, 250, 100}, {48000, 64, 50}};
    constexpr size_t count = sizeof cases / sizeof cases[0];
    process runs[count];
    std::string folders[count];
    for (size_t i = 0; i < count; i++)
        start(cases[i], &runs[i], &folders[i]);

    const double full_rms = TEST_TONE_AMPLITUDE / std::sqrt(2.0);
    double rms_at_64[2] = {};  // volume 100, volume 50
    for (size_t i = 0; i < count; i++) {
        const run_case& c = cases[i];
        const std::string label =
            std::to_string(c.rate) + " Hz, " + std::to_string(c.latency_ms) + " ms, volume " + std::to_string(c.volume);
        ASSERT_EQ(runs[i].wait(), 0) << label;
        const std::string log = read_text(log_paths[i]);
        const size_t buffer_at = log.find(" ch, buffer ");
        ASSERT_NE(buffer_at, std::string::npos) << label;
        const size_t buffer_frames = std::stoul(log.substr(buffer_at + 12));
        const double buffer_ms = double(buffer_frames) * 1000.0 / c.rate;
        const std::vector<queue_level> levels = disk_audio_read_levels(folders[i] + "/levels.txt");
        const std::vector<double> wakes = disk_audio_read_wakes(folders[i] + "/wakes.txt");
        ASSERT_FALSE(levels.empty()) << label;
        ASSERT_FALSE(wakes.empty()) << label;
        const tone_report t = analyse_tone(folders[i] + "/out.raw", 2, c.rate);
        ASSERT_TRUE(t.sound) << label;
        const size_t underruns_at = log.find(" audio underruns");
        ASSERT_NE(underruns_at, std::string::npos) << label;
        const size_t underruns = std::stoul(log.substr(log.rfind(", ", underruns_at) + 2));
        const std::vector<tone_hole> holes = holes_in_queued_sound(t, wakes, levels, buffer_frames, buffer_ms);
        if (holes.size() > underruns)
            for (const tone_hole& h : holes)
                ADD_FAILURE() << label << ": a hole of " << h.length_ms << " ms at "
                              << double(h.first_frame) * 1000 / c.rate << " ms into the device's output, while the"
                              << " queue held sound (" << underruns << " underruns counted)";
        else if (t.holes > 0)
            std::printf("%s: the queue ran dry %d times (the machine held the run up)\n", label.c_str(), t.holes);
        EXPECT_GT(t.end_ms - t.start_ms, 2000) << label;
        EXPECT_NEAR(t.frequency, TEST_TONE_HZ, TEST_TONE_HZ * 0.01) << label;
        EXPECT_NEAR(t.rms, full_rms * c.volume / 100, full_rms * 0.01) << label;
        if (c.rate == 48000 && c.latency_ms == 64)
            rms_at_64[c.volume == 100 ? 0 : 1] = t.rms;
    }
    if (rms_at_64[0] > 0 && rms_at_64[1] > 0) {
        EXPECT_NEAR(rms_at_64[1] / rms_at_64[0], 0.5, 0.002);
    }
}

}  // namespace
