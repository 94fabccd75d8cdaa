/*
 * Runs the emulated board one frame at a time. The run loop repeats scheduler slices until the
 * vblank callback, fired by a timer inside a slice, sets the done flag; only then are queued
 * translations taken up. Callbacks ignore their user pointer and find the board through
 * board_current, so it must be set before a slice runs. Beam timers are re-armed against the
 * latest vblank start. The sound stream keeps its own position as a second and an index, and adds
 * samples to the frame's list whenever it is brought up to date.
 */
#include "board/board_frame.h"

#include <memory>
#include <vector>

#include "blitter/ep1c12_device.h"
#include "board/board_record.h"
#include "core/execute_state.h"
#include "core/scheduler.h"

namespace {

constexpr int32_t LINES = 512;
constexpr int32_t VBLANK_LINE = 240;
constexpr int32_t LINE0_AFTER_VBLANK = 272;  // lines from the vblank start to line 0
constexpr int32_t IRQ2_LINE = 2;
// Suspensions under which vblank raises no interrupt: halt, reset, disable
// and 0x40; an idle sleep (0x08) still gets it.
constexpr uint32_t NO_IRQ_SUSPEND = SUSPEND_HALT | SUSPEND_RESET | SUSPEND_DISABLE | 0x40;

void arm_at_beam(board_state& b, sim_timer* timer, int32_t v, int32_t h)
{
    // The period is never_time, so the timer fires once and its callback must arm it again.
    timer_adjust(timer, board_beam_delay(&b, scheduler_now(b.scheduler), v, h), 0, never_time);
}

}  // namespace

void board_run_frame(board_state* board)
{
    board_current = board;
    board->frame_done = 0;
    board->samples.clear();
    while (!board->frame_done)
        scheduler_timeslice(board->scheduler);
    board_check_recompiler(board);
}

void board_check_recompiler(board_state* board)
{
    board_state& b = *board;
    if (!b.cpu.lookup_hook || !b.recompiler || !b.recompiler->pending_work())
        return;
    std::string error;
    if (b.recompiler->translate_misses(error))
        return;
    b.recompiler_status = error.empty() ? "translation failed" : error;
    b.recompiler_ready = 0;
    b.use_recompiler = 0;
    // Without the hook, later calls return at the first test, so one failure ends translation
    // until something sets the hook again.
    b.cpu.lookup_hook = nullptr;
    // The code map stays: RAM writes go on telling the recompiler.
}

sim_time board_beam_delay(const board_state* board, sim_time now, int32_t v, int32_t h)
{
    const board_state& b = *board;
    const sim_time since = time_sub(now, b.vblank_start);
    // Attoseconds count up from the whole second: -1 s with 0.9 s of attoseconds is -0.1 s. Larger
    // gaps are clamped to one second.
    int64_t d;
    if (since.seconds == 0)
        d = since.attoseconds;
    else if (since.seconds == -1)
        d = since.attoseconds - ATTOSECONDS_PER_SECOND;
    else
        d = since.seconds > 0 ? ATTOSECONDS_PER_SECOND : -ATTOSECONDS_PER_SECOND;
    int64_t target = h * b.pixel_period + ((v + LINE0_AFTER_VBLANK) % LINES) * b.line_period;
    if (d + b.pixel_period / 2 >= target)
        target += b.frame_period;
    while (d >= target)
        target += b.frame_period;
    return sim_time{0, target - d};
}

void board_vblank(void*, int32_t)
{
    board_state& b = *board_current;
    // Set first: the re-arm below counts its delay from this start.
    b.vblank_start = scheduler_now(b.scheduler);
    b.vblank_end = time_add(b.vblank_start, sim_time{0, b.vblank_period});
    ++b.frame_count;
    if (b.render_enabled)
        board_render_screen(&b);
    if (b.frame_callback)
        b.frame_callback(&b, b.frame_callback_user);
    if (!(b.exec.next_suspend & NO_IRQ_SUSPEND))
        exec_queue_line_state(b.exec, IRQ2_LINE, LINE_HOLD);
    arm_at_beam(b, b.vblank_timer, VBLANK_LINE, 0);
    b.frame_done = 1;
}

// Never does anything but re-arm: as every timer expiry ends a slice, it
// splits each frame's CPU time at line 0.
void board_scanline0_timer(void*, int32_t)
{
    board_state& b = *board_current;
    arm_at_beam(b, b.scanline0_timer, 0, 0);
}

void board_null_timer(void*, int32_t) {}

void board_rtc_tick_timer(void*, int32_t) { rtc9701_tick(&board_current->rtc); }

void board_cpu_trigger_timer(void*, int32_t param) { exec_trigger(board_current->exec, param); }

void board_sound_timer(void*, int32_t) { board_sound_update(board_current); }

void board_sound_prewrite(void*) { board_sound_update(board_current); }

void board_sound_update(board_state* board)
{
    board_state& b = *board;
    const sim_time now = scheduler_now(b.scheduler);
    if (b.stream_second > now.seconds
        || (b.stream_second == now.seconds && int64_t(b.stream_index) * b.sample_period >= now.attoseconds))
        return;
    int64_t due = (now.attoseconds + b.sample_period - 1) / b.sample_period;
    if (b.stream_second == now.seconds && int64_t(b.stream_index) >= due)
        return;
    int64_t second = now.seconds;
    if (due >= int64_t(b.sample_rate)) {
        second += 1;
        due -= b.sample_rate;
    }
    // Counts across a second boundary: at 16,000 a second, from 10 s index 15,990 to 11 s index 6
    // is 16 samples.
    const int64_t n = (second * b.sample_rate + due) - (int64_t(b.stream_second) * b.sample_rate + b.stream_index);
    b.stream_total += n;
    b.stream_second = int32_t(second);
    b.stream_index = uint32_t(due);
    if (n <= 0)
        return;
    // The board's stream is the chip's second output alone.
    std::vector<float> first(size_t(n), 0.0f), second_out(size_t(n), 0.0f);
    ymz770_update(b.sound, first.data(), second_out.data(), int32_t(n));
    b.samples.insert(b.samples.end(), second_out.begin(), second_out.end());
}

void board_render_screen(board_state* board)
{
    // One bitmap for the life of the process.
    static const std::unique_ptr<pixel_bitmap> screen =
        std::make_unique<pixel_bitmap>(BOARD_SCREEN_WIDTH, BOARD_SCREEN_HEIGHT);
    const clip_rect area{0, BOARD_SCREEN_WIDTH - 1, 0, BOARD_SCREEN_HEIGHT - 1};
    ep1c12_screen_copy(board->blitter, screen.get(), &area);
    const size_t count = size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT;
    board->frame.resize(count);
    // The mask drops the opaque flag at bit 29 and keeps the colour bits.
    for (size_t i = 0; i < count; ++i)
        board->frame[i] = screen->pixels[i] & 0xFFFFFF;
}
