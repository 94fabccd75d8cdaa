// Whole runs of the test host through SDL's disk audio driver, kept to real
// time: the test game's tone must come out of the device without a hole,
// at its pitch and level, at both device rates and across the latency
// range. (The queue's peak is not judged here: seven runs side by side
// delay the device threads' wake-ups, which a sound card does not have;
// the level control's own test and bench_audio_queue show it.) The runs play side by side, since each takes as long as it sounds.
// A run whose main loop the machine held up for longer than the queue's
// cushion lasts, or than the four frames the pacing catches up after a
// pass (time beyond them is dropped, and the sound with it, which the
// queue then lacks until the rate correction has made it up), proves
// nothing either way: a loaded machine can hold a process up for hundreds
// of milliseconds. Such a run is reported and not judged.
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
             "XDG_DATA_HOME=" + *folder + "/xdg", "FE_TEST_DISK_REAL_TIME=1",
             "FE_TEST_AUDIO_RATE=" + std::to_string(c.rate), "FE_TEST_QUEUE_LEVELS=" + *folder + "/levels.txt"}));
        log_paths.push_back(data + "/frontend.log");
    }
    std::vector<std::string> log_paths;
};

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
    size_t judged = 0;
    for (size_t i = 0; i < count; i++) {
        const run_case& c = cases[i];
        const std::string label =
            std::to_string(c.rate) + " Hz, " + std::to_string(c.latency_ms) + " ms, volume " + std::to_string(c.volume);
        ASSERT_EQ(runs[i].wait(), 0) << label;
        const std::string log = read_text(log_paths[i]);
        const size_t buffer_at = log.find(" ch, buffer ");
        ASSERT_NE(buffer_at, std::string::npos) << label;
        const double buffer_ms = std::stod(log.substr(buffer_at + 12)) * 1000.0 / c.rate;
        // A frame's sound finds the queue about a buffer below the target;
        // just after the device took a buffer it is half a buffer lower
        // again, and that is how long the main loop may stop.
        const double frame_ms = 1000.0 / 60;
        const double cushion_ms = std::min(c.latency_ms - 1.5 * buffer_ms, 4 * frame_ms);
        const level_summary levels = summarise_levels(disk_audio_read_levels(folders[i] + "/levels.txt"), 0);
        ASSERT_GT(levels.count, 0u) << label;
        if (levels.longest_gap_ms > cushion_ms) {
            std::printf("%s: not judged, the main loop was held up for %.1f ms\n", label.c_str(),
                        levels.longest_gap_ms);
            continue;
        }
        judged++;
        EXPECT_NE(log.find("] exit: 180 frames, 0 audio underruns, "), std::string::npos) << label;
        const tone_report t = analyse_tone(folders[i] + "/out.raw", 2, c.rate);
        ASSERT_TRUE(t.sound) << label;
        EXPECT_EQ(t.holes, 0) << label << ": longest " << t.longest_hole_ms << " ms";
        EXPECT_GT(t.end_ms - t.start_ms, 2000) << label;
        EXPECT_NEAR(t.frequency, TEST_TONE_HZ, TEST_TONE_HZ * 0.01) << label;
        EXPECT_NEAR(t.rms, full_rms * c.volume / 100, full_rms * 0.01) << label;
        if (c.rate == 48000 && c.latency_ms == 64)
            rms_at_64[c.volume == 100 ? 0 : 1] = t.rms;
    }
    if (rms_at_64[0] > 0 && rms_at_64[1] > 0) {
        EXPECT_NEAR(rms_at_64[1] / rms_at_64[0], 0.5, 0.002);
    }
    if (!judged)
        GTEST_SKIP() << "the machine held up the main loop of every run";
}

}  // namespace
