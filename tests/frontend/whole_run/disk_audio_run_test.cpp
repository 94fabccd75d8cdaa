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
// starts in was filled between two recorded sleeps of the device thread)
// and set against the queue level the main loop saw when its last pass
// before that fill began: a hole where the device may have taken more
// since then than the queue held may be the queue running dry. The
// frontend also counts each time it finds the queue empty after its first
// 120 frames (the underruns its log names at exit), which catches a
// dry-out that the placement misses: holes beyond both are silence inside
// the queued sound, which no load makes, and fail the run on a quiet
// machine and a busy one alike.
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
        ASSERT_TRUE(
            p->start(FE_TEST_HOST, {"--no-menu", "--rom", at("game.rom"), "--frames", std::to_string(RUN_FRAMES)},
                     {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + *folder + "/out.raw",
                      "XDG_DATA_HOME=" + *folder + "/xdg", "FE_TEST_DISK_REAL_TIME=1",
                      "FE_TEST_AUDIO_RATE=" + std::to_string(c.rate), "FE_TEST_QUEUE_LEVELS=" + *folder + "/levels.txt",
                      "FE_TEST_DEVICE_SLEEPS=" + *folder + "/sleeps.txt"}));
        log_paths.push_back(data + "/frontend.log");
    }
    std::vector<std::string> log_paths;
};

// The tone is quiet for a frame or two at a zero crossing (at volume 50,
// below HOLE_LEVEL for about one frame at either rate): a hole's silence may
// begin up to this many frames after its first quiet frame, in the next
// buffer when the sound ran out at a buffer's end.
constexpr size_t CROSSING_QUIET_FRAMES = 2;

// Whether the queue surely held sound for the device's buffer number
// buffer. Its fill came after the sleep before it ended; the last pass of
// the main loop begun before then saw the queue's level, and every buffer
// up to this one whose sleep after it began later may have been filled
// since that pass (sound queued since only adds). A buffer outside the
// recorded run cannot be placed: it counts as held.
bool queue_held_sound_for(size_t buffer, const std::vector<device_sleep>& sleeps,
                          const std::vector<queue_level>& levels, double buffer_ms)
{
    if (buffer == 0 || buffer > sleeps.size())
        return true;
    const double fill_after_ms = sleeps[buffer - 1].until_ms;
    const auto after =
        std::find_if(levels.begin(), levels.end(), [&](const queue_level& l) { return l.at_ms > fill_after_ms; });
    if (after == levels.begin())
        return true;
    const queue_level& pass = *std::prev(after);
    size_t taken = 0;
    for (size_t b = 0; b <= buffer; b++)
        if (b >= sleeps.size() || sleeps[b].from_ms > pass.at_ms)
            taken++;
    return pass.queued_ms >= double(taken) * buffer_ms;
}

// The holes that are not the queue running dry: those whose silence, in
// whichever buffer it begins, came while the queue surely held sound.
std::vector<tone_hole> holes_in_queued_sound(const tone_report& t, const std::vector<device_sleep>& sleeps,
                                             const std::vector<queue_level>& levels, size_t buffer_frames,
                                             double buffer_ms)
{
    std::vector<tone_hole> left;
    for (const tone_hole& h : t.hole_list) {
        const size_t first = h.first_frame / buffer_frames;
        const size_t last = (h.first_frame + CROSSING_QUIET_FRAMES) / buffer_frames;
        bool held = true;
        for (size_t b = first; b <= last; b++)
            held = held && queue_held_sound_for(b, sleeps, levels, buffer_ms);
        if (held)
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
        const std::vector<device_sleep> sleeps = disk_audio_read_sleeps(folders[i] + "/sleeps.txt");
        ASSERT_FALSE(levels.empty()) << label;
        ASSERT_FALSE(sleeps.empty()) << label;
        const tone_report t = analyse_tone(folders[i] + "/out.raw", 2, c.rate);
        ASSERT_TRUE(t.sound) << label;
        const size_t underruns_at = log.find(" audio underruns");
        ASSERT_NE(underruns_at, std::string::npos) << label;
        const size_t underruns = std::stoul(log.substr(log.rfind(", ", underruns_at) + 2));
        const std::vector<tone_hole> holes = holes_in_queued_sound(t, sleeps, levels, buffer_frames, buffer_ms);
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
