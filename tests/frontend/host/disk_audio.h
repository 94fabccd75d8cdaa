// Whole runs of the frontend through SDL's disk audio driver, whose output
// file holds what the device played, and the test game's tone read back
// from it. Shared by the test host (fe_test_host) and the queue benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Makes the disk driver keep real time as a sound card does: its thread
// then plays one buffer of the size the frontend asked for per buffer
// length of the monotonic clock. Call before audio_open.
void disk_audio_keep_real_time();

// Asks the device for another frequency, as a device that grants only that
// would do (0: the frontend's own request).
void disk_audio_ask_frequency(int32_t hz);

// From now on, the queue level at the start of every pass of the main loop
// in which the game runs: when, frames played so far and queued
// milliseconds.
struct queue_level {
    double at_ms;
    uint64_t frames_played;
    double queued_ms;
};
void disk_audio_watch_queue();
const std::vector<queue_level>& disk_audio_queue_levels();
// The levels as text, one "AT FRAMES QUEUED" line each, and back.
bool disk_audio_write_levels(const std::string& path, const std::vector<queue_level>& levels);
std::vector<queue_level> disk_audio_read_levels(const std::string& path);

// In real-time mode, the device thread's sleeps between two buffers, in
// order, on the clock of the queue levels (milliseconds): sleep n begins
// once buffer n was filled and written, and buffer n + 1 is filled after it
// ends (buffer 0 before the first sleep). A thread the machine holds up
// between a wake-up and its fill, or between a fill and its sleep, fills
// late or is seen late: a buffer's fill is known to lie between the end of
// the sleep before it and the start of the sleep after it, no closer. As
// text, one "FROM UNTIL" line a sleep, and back.
struct device_sleep {
    double from_ms, until_ms;
};
const std::vector<device_sleep>& disk_audio_device_sleeps();
bool disk_audio_write_sleeps(const std::string& path, const std::vector<device_sleep>& sleeps);
std::vector<device_sleep> disk_audio_read_sleeps(const std::string& path);

// The tone in a recorded file: where sound starts and ends, the silent
// stretches between (runs of values below HOLE_LEVEL longer than
// HOLE_MIN_MS), its frequency from the zero crossings and its RMS level,
// both outside the holes.
inline constexpr int HOLE_LEVEL = 300;
inline constexpr double HOLE_MIN_MS = 1.0;
struct tone_hole {
    size_t first_frame;  // in the file
    double length_ms;
};
struct tone_report {
    bool sound = false;  // anything louder than HOLE_LEVEL
    double start_ms = 0, end_ms = 0;
    int holes = 0;
    double longest_hole_ms = 0;
    std::vector<tone_hole> hole_list;
    double frequency = 0;
    double rms = 0;
};
// raw: interleaved signed 16-bit little-endian frames of the given channel
// count at rate; the first channel is read.
tone_report analyse_tone(const std::string& raw_path, int channels, int rate);

// Minimum, median and maximum of the queued milliseconds recorded after the
// given frame, and the longest time between two passes there, which is how
// long the machine kept the main loop from running (all zero when nothing
// was recorded).
struct level_summary {
    size_t count = 0;
    double min_ms = 0, median_ms = 0, max_ms = 0;
    double longest_gap_ms = 0;
};
level_summary summarise_levels(const std::vector<queue_level>& levels, uint64_t after_frame);
