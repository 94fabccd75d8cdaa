#include "frontend/host/audio_level.h"

// The smoothing spans about half a second of frames, several device
// buffers even at the largest one, so the ratio follows the queue's trend
// and not the steps of the device taking whole buffers.
static constexpr double LEVEL_SMOOTHING = 1.0 / 32;
// The full deviation is reached a quarter of the target away from it.
static constexpr double FULL_DEVIATION_ERROR = 0.25;

void audio_level_reset(audio_level_control* c, double target_frames)
{
    c->target = target_frames;
    c->level = target_frames;
}

double audio_level_ratio(audio_level_control* c, double queued_frames)
{
    if (c->target <= 0)
        return 1.0;
    c->level += (queued_frames - c->level) * LEVEL_SMOOTHING;
    double error = (c->target - c->level) / (c->target * FULL_DEVIATION_ERROR);
    if (error > 1)
        error = 1;
    if (error < -1)
        error = -1;
    return 1.0 + AUDIO_RATE_MAX_DEVIATION * error;
}
