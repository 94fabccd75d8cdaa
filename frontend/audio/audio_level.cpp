#include "frontend/audio/audio_level.h"

#include <algorithm>

// The smoothing spans about half a second of frames, several device
// buffers even at the largest one, so the ratio follows the queue's trend
// and not the steps of the device taking whole buffers.
static constexpr double LEVEL_SMOOTHING = 1.0 / 32;
// The largest correction is reached half a frame's sound (a third of the
// wanted level when that is less) away from the wanted level: the level
// settles within a few seconds, well damped behind the smoothing, and a
// clock off by 0.4 % holds it only a few milliseconds off.
static constexpr double FULL_SCALE_PUSHES = 0.5;
static constexpr double FULL_SCALE_OF_WANTED = 1.0 / 3;

double audio_level_wanted(double latency_frames, double buffer_frames)
{
    return std::max(latency_frames - buffer_frames, latency_frames / 2);
}

void audio_level_reset(audio_level_control* c, double wanted_frames, double push_frames)
{
    c->wanted = wanted_frames;
    c->level = wanted_frames;
    c->full_scale = std::min(push_frames * FULL_SCALE_PUSHES, wanted_frames * FULL_SCALE_OF_WANTED);
}

double audio_level_ratio(audio_level_control* c, double queued_frames)
{
    if (c->full_scale <= 0)
        return 1.0;
    c->level += (queued_frames - c->level) * LEVEL_SMOOTHING;
    return 1.0 + AUDIO_RATE_MAX_DEVIATION * std::clamp((c->wanted - c->level) / c->full_scale, -1.0, 1.0);
}
