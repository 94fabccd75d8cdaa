#include "tests/frontend/host/disk_audio.h"

#include <pthread.h>
#include <time.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "frontend/base/frontend_state.h"
#include "frontend/audio/audio_output.h"
#include "frontend/host/host_seams.h"

namespace {

bool real_time = false;
int32_t asked_frequency = 0;
std::atomic<int64_t> buffer_ns{0};  // one device buffer's length, once the device is asked for
std::vector<queue_level> levels;
std::vector<device_sleep> sleeps;  // filled by the device thread, read once it has ended
void (*earlier_pass_hook)() = nullptr;

constexpr int64_t NS_PER_S = 1000000000;

void adjust_spec(SDL_AudioSpec* desired)
{
    if (asked_frequency)
        desired->freq = asked_frequency;
    buffer_ns = int64_t(desired->samples) * NS_PER_S / desired->freq;
}

int64_t monotonic_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * NS_PER_S + t.tv_nsec;
}

// SDL's performance counter in milliseconds: the clock of the levels and sleeps.
double counter_ms() { return double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency()); }

bool is_audio_thread()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return strncmp(name, "SDLAudio", 8) == 0;
}

// The device thread's next wake-up on the monotonic clock, 0 before its
// first sleep (each device opened has a thread of its own).
thread_local int64_t device_deadline_ns = 0;
constexpr int DEVICE_LAG_BUFFERS = 4;  // later than this, the clock starts over

}  // namespace

// SDL's disk driver paces its thread by one sleep a buffer of the buffer's
// length cut to whole milliseconds, and each sleep wakes a little late:
// 1,024 frames at 48 kHz play 1.6 % fast less the overshoot, 256 at
// 44,100 Hz 13 % fast. A sound card plays by its own crystal instead. In
// real-time mode the driver thread's sleeps are taken here, to a deadline
// that advances by exactly one buffer a sleep, so a late wake-up is made up
// by the next and the device plays exactly at its rate, however the
// machine schedules the thread. Every other sleep goes through unchanged.
extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    int error;
    static thread_local const bool audio_thread = is_audio_thread();
    const int64_t buffer = buffer_ns;
    if (real_time && audio_thread && buffer > 0) {
        const double from_ms = counter_ms();
        const int64_t now = monotonic_ns();
        if (!device_deadline_ns || device_deadline_ns < now - DEVICE_LAG_BUFFERS * buffer)
            device_deadline_ns = now;
        device_deadline_ns += buffer;
        const timespec until{time_t(device_deadline_ns / NS_PER_S), long(device_deadline_ns % NS_PER_S)};
        do
            error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        while (error == EINTR);
        sleeps.push_back({from_ms, counter_ms()});
    } else {
        error = clock_nanosleep(CLOCK_MONOTONIC, 0, request, remaining);
    }
    if (!error)
        return 0;
    errno = error;
    return -1;
}

namespace {

void record_level()
{
    if (earlier_pass_hook)
        earlier_pass_hook();
    if (!fe.running || fe.paused || fe.menu_active || !fe.audio_device)
        return;
    const double bytes_per_ms = fe.audio_spec.freq * fe.audio_spec.channels * 2 / 1000.0;
    const double now_ms = counter_ms();
    levels.push_back({now_ms, fe.frames_played, SDL_GetQueuedAudioSize(fe.audio_device) / bytes_per_ms});
}

}  // namespace

void disk_audio_keep_real_time()
{
    real_time = true;
    fe_seams.adjust_audio_spec = adjust_spec;
}

void disk_audio_ask_frequency(int32_t hz)
{
    asked_frequency = hz;
    fe_seams.adjust_audio_spec = adjust_spec;
}

void disk_audio_watch_queue()
{
    if (fe_seams.pass_hook != record_level) {
        earlier_pass_hook = fe_seams.pass_hook;
        fe_seams.pass_hook = record_level;
    }
    levels.clear();
}

const std::vector<queue_level>& disk_audio_queue_levels() { return levels; }

const std::vector<device_sleep>& disk_audio_device_sleeps() { return sleeps; }

bool disk_audio_write_sleeps(const std::string& path, const std::vector<device_sleep>& all)
{
    std::ofstream out(path);
    for (const device_sleep& s : all)
        out << std::fixed << s.from_ms << ' ' << s.until_ms << '\n';
    return bool(out);
}

std::vector<device_sleep> disk_audio_read_sleeps(const std::string& path)
{
    std::vector<device_sleep> all;
    std::ifstream in(path);
    device_sleep s{};
    while (in >> s.from_ms >> s.until_ms)
        all.push_back(s);
    return all;
}

bool disk_audio_write_levels(const std::string& path, const std::vector<queue_level>& all)
{
    std::ofstream out(path);
    for (const queue_level& l : all)
        out << std::fixed << l.at_ms << ' ' << l.frames_played << ' ' << l.queued_ms << '\n';
    return bool(out);
}

std::vector<queue_level> disk_audio_read_levels(const std::string& path)
{
    std::vector<queue_level> all;
    std::ifstream in(path);
    queue_level l{};
    while (in >> l.at_ms >> l.frames_played >> l.queued_ms)
        all.push_back(l);
    return all;
}

tone_report analyse_tone(const std::string& raw_path, int channels, int rate)
{
    std::ifstream in(raw_path, std::ios::binary);
    const std::string raw(std::istreambuf_iterator<char>(in), {});
    const size_t frame_bytes = size_t(channels) * 2;
    std::vector<int16_t> v(raw.size() / frame_bytes);
    for (size_t i = 0; i < v.size(); i++)
        memcpy(&v[i], raw.data() + i * frame_bytes, 2);

    tone_report r;
    size_t first = 0, last = v.size();
    while (first < last && std::abs(v[first]) < HOLE_LEVEL)
        first++;
    while (last > first && std::abs(v[last - 1]) < HOLE_LEVEL)
        last--;
    if (first == last)
        return r;
    r.sound = true;
    const double ms_per_frame = 1000.0 / rate;
    r.start_ms = double(first) * ms_per_frame;
    r.end_ms = double(last) * ms_per_frame;
    // The stretches between holes: each one's crossings and span count
    // towards the frequency, its samples towards the level. The fade-in
    // that follows a hole (the frontend's, after the queue ran dry) counts
    // towards neither.
    size_t hole_frames = 1;  // the shortest quiet run longer than HOLE_MIN_MS
    while (double(hole_frames) * ms_per_frame <= HOLE_MIN_MS)
        hole_frames++;
    const size_t fade_frames = size_t(AUDIO_FADE_MS) * size_t(rate) / 1000;
    size_t quiet = 0, quiet_counted = 0, crossings = 0, sounding = 0, fading = 0;
    size_t stretch_crossings = 0, stretch_first = 0, stretch_last = 0;
    double sum = 0, quiet_sum = 0, crossing_span = 0;
    const auto end_stretch = [&] {
        if (stretch_crossings > 1) {
            crossings += stretch_crossings - 1;
            crossing_span += double(stretch_last - stretch_first);
        }
        stretch_crossings = 0;
    };
    for (size_t i = first; i < last; i++) {
        const double square = double(v[i]) * v[i];
        if (std::abs(v[i]) >= HOLE_LEVEL) {
            if (quiet >= hole_frames)
                fading = fade_frames;
            quiet = 0;
            quiet_counted = 0;
            quiet_sum = 0;
        } else if (++quiet == hole_frames) {  // a hole began quiet - 1 frames back
            r.holes++;
            r.hole_list.push_back({i + 1 - quiet, 0});
            sum -= quiet_sum;  // its first frames were counted as sound
            sounding -= quiet_counted;
            end_stretch();
        }
        if (quiet >= hole_frames) {
            r.hole_list.back().length_ms = double(quiet) * ms_per_frame;
            r.longest_hole_ms = std::max(r.longest_hole_ms, r.hole_list.back().length_ms);
            continue;
        }
        if (fading > 0) {
            fading--;
            continue;
        }
        if (quiet) {
            quiet_sum += square;
            quiet_counted++;
        }
        sum += square;
        sounding++;
        if (i > first && (v[i - 1] < 0) != (v[i] < 0)) {
            if (!stretch_crossings)
                stretch_first = i;
            stretch_last = i;
            stretch_crossings++;
        }
    }
    end_stretch();
    r.rms = sounding ? std::sqrt(sum / double(sounding)) : 0;
    if (crossing_span > 0)
        r.frequency = double(crossings) / 2.0 / (crossing_span / rate);
    return r;
}

level_summary summarise_levels(const std::vector<queue_level>& all, uint64_t after_frame)
{
    std::vector<double> ms;
    level_summary s;
    const queue_level* previous = nullptr;
    for (const queue_level& l : all) {
        if (l.frames_played <= after_frame)
            continue;
        if (previous)
            s.longest_gap_ms = std::max(s.longest_gap_ms, l.at_ms - previous->at_ms);
        previous = &l;
        ms.push_back(l.queued_ms);
    }
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    s.count = ms.size();
    s.min_ms = ms.front();
    s.median_ms = ms[ms.size() / 2];
    s.max_ms = ms.back();
    return s;
}
