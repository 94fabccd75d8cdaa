#include "tests/frontend/host/disk_audio.h"

#include <sys/prctl.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "frontend/base/frontend_state.h"
#include "frontend/host/host_seams.h"

namespace {

bool real_time = false;
int32_t asked_frequency = 0;
std::vector<queue_level> levels;
void (*earlier_pass_hook)() = nullptr;

// Whole milliseconds of a buffer nearest frames at hz whose frame count is
// whole too.
int32_t whole_ms_buffer(int32_t frames, int32_t hz)
{
    int32_t best = 0;
    for (int32_t ms = 1; ms <= 200; ms++)
        if (int64_t(ms) * hz % 1000 == 0
            && (!best || std::abs(int64_t(ms) * hz / 1000 - frames) < std::abs(int64_t(best) * hz / 1000 - frames)))
            best = ms;
    return best;
}

void adjust_spec(SDL_AudioSpec* desired)
{
    if (asked_frequency)
        desired->freq = asked_frequency;
    if (!real_time)
        return;
    const int32_t ms = whole_ms_buffer(desired->samples, desired->freq);
    desired->samples = Uint16(int64_t(ms) * desired->freq / 1000);
    setenv("SDL_DISKAUDIODELAY", std::to_string(ms).c_str(), 1);
    prctl(PR_SET_TIMERSLACK, 1UL);  // the driver's thread, made after this, inherits it
}

void record_level()
{
    if (earlier_pass_hook)
        earlier_pass_hook();
    if (!fe.running || fe.paused || fe.menu_active || !fe.audio_device)
        return;
    const double bytes_per_ms = fe.audio_spec.freq * fe.audio_spec.channels * 2 / 1000.0;
    const double now_ms = double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency());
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
    size_t quiet = 0, crossings = 0, first_cross = 0, last_cross = 0;
    double sum = 0;
    for (size_t i = first; i < last; i++) {
        sum += double(v[i]) * v[i];
        quiet = std::abs(v[i]) < HOLE_LEVEL ? quiet + 1 : 0;
        const double run_ms = double(quiet) * ms_per_frame;
        if (run_ms > HOLE_MIN_MS && double(quiet - 1) * ms_per_frame <= HOLE_MIN_MS)
            r.holes++;
        r.longest_hole_ms = std::max(r.longest_hole_ms, run_ms > HOLE_MIN_MS ? run_ms : 0.0);
        if (i > first && (v[i - 1] < 0) != (v[i] < 0)) {
            if (!crossings)
                first_cross = i;
            last_cross = i;
            crossings++;
        }
    }
    r.rms = std::sqrt(sum / double(last - first));
    if (crossings > 1)
        r.frequency = double(crossings - 1) / 2.0 / (double(last_cross - first_cross) / rate);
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
