// The worker thread: the same pictures as inline runs, isolation of the list
// in flight from later RAM and register writes, waits, one worker per
// device, and the option that switches the thread off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "device_fixture.h"

namespace {

bool same_vram(const ep1c12_device& a, const ep1c12_device& b)
{
    return std::memcmp(a.vram->pixels, b.vram->pixels, size_t(8192) * 4096 * 4) == 0;
}

void run_lists(blitter_rig& rig, uint32_t first_seed, int lists)
{
    for (int i = 0; i < lists; ++i) {
        rig.dev.clip_x = 40 + 997 * i;
        rig.dev.clip_y = 40 + 331 * i;
        write_random_list(rig.ram, 0x40000, first_seed + uint32_t(i), 80);
        rig.start_list(0x40000);
    }
    ep1c12_wait_idle(rig.dev);
}

TEST(BlitterWorker, ThreadedAndInlineRunsDrawTheSame)
{
    blitter_rig threaded, inline_run(lists_inline());
    ASSERT_TRUE(threaded.dev.worker->threaded);
    ASSERT_FALSE(inline_run.dev.worker->threaded);
    run_lists(threaded, 500, 10);
    run_lists(inline_run, 500, 10);
    EXPECT_TRUE(same_vram(threaded.dev, inline_run.dev));
    EXPECT_EQ(threaded.dev.dirty_tiles, inline_run.dev.dirty_tiles);
}

// Writes to main RAM and to the registers after a start reach neither the
// running list nor its window.
TEST(BlitterWorker, TheListInFlightIsTheOneStarted)
{
    blitter_rig threaded, reference(lists_inline());
    for (blitter_rig* rig : {&threaded, &reference}) {
        write_random_list(rig->ram, 0x50000, 9, 400);
        rig->dev.clip_x = 3000;
        rig->dev.clip_y = 2000;
        rig->start_list(0x50000);
        std::fill(rig->ram.begin(), rig->ram.end(), 0x1FFF1FFF1FFF1FFFu);
        ep1c12_reg_write(rig->dev, 0x40 / 4, 0, 0xFFFFFFFF);
        ep1c12_reg_write(rig->dev, 0x44 / 4, 0, 0xFFFFFFFF);
        ep1c12_reg_write(rig->dev, 0x08 / 4, 0, 0xFFFFFFFF);
        ep1c12_wait_idle(rig->dev);
    }
    EXPECT_TRUE(same_vram(threaded.dev, reference.dev));
}

TEST(BlitterWorker, WaitsReturnOnceTheListIsDrawn)
{
    blitter_rig rig;
    ep1c12_wait_idle(rig.dev);  // nothing in flight: returns at once
    std::vector<uint16_t> pixels(512 * 64, 0x8421);
    list_writer(rig.ram, 0x1000).upload(0, 0, 512, 64, pixels).end();
    rig.start_list(0x1000);
    EXPECT_EQ(rig.dev.blit_in_flight, 1);
    ep1c12_wait_idle(rig.dev);
    EXPECT_EQ(rig.dev.blit_in_flight, 0);
    EXPECT_EQ(rig.pixel(511, 63), 0x20000000u | (1u << 19) | (1u << 11) | (1u << 3));

    // The screen copy waits as well.
    list_writer(rig.ram, 0x1000).upload(0, 0, 512, 64, std::vector<uint16_t>(512 * 64, 0)).end();
    rig.start_list(0x1000);
    pixel_bitmap screen(320, 240);
    screen.pixels[0] = 1;
    const clip_rect area{0, 319, 0, 239};
    ep1c12_screen_copy(rig.dev, &screen, &area);
    EXPECT_EQ(screen.pixels[63 * 320 + 319], 0u);
    EXPECT_EQ(rig.dev.blit_in_flight, 0);
}

size_t tasks_listed()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The process's thread count once it has settled at `expected`: a joined
// thread has finished running our code, but the kernel may still list its
// task for a moment while it exits, so the count is read again for up to
// two seconds before the last reading is taken as the answer.
size_t thread_count(size_t expected)
{
    size_t n = tasks_listed();
    for (int i = 0; i < 2000 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = tasks_listed();
    }
    return n;
}

TEST(BlitterWorker, RepeatedSetUpsLeaveOneWorker)
{
    const size_t before = tasks_listed();
    {
        blitter_rig rig;
        for (int i = 0; i < 8; ++i) {
            write_random_list(rig.ram, 0x1000, uint32_t(i), 20);
            rig.start_list(0x1000);  // a list may still run when set-up comes
            rig.set_up_again();
            EXPECT_EQ(rig.dev.blit_in_flight, 0);
        }
        EXPECT_EQ(thread_count(before + 1), before + 1);
        ep1c12_stop_worker(rig.dev);
        EXPECT_EQ(thread_count(before), before);
        EXPECT_EQ(rig.dev.worker, nullptr);
        // A missing worker counts as inline and idle.
        list_writer(rig.ram, 0x1000).upload(1, 1, 1, 1, {0x8000}).end();
        rig.start_list(0x1000);
        EXPECT_EQ(rig.pixel(1, 1), 0x20000000u);
        ep1c12_wait_idle(rig.dev);
        rig.set_up_again();
    }
    EXPECT_EQ(thread_count(before), before);
}

TEST(BlitterWorker, InitStopsTheWorkerAndClearsTheDevice)
{
    const size_t before = tasks_listed();
    blitter_rig rig;
    write_random_list(rig.ram, 0x1000, 5, 20);
    rig.start_list(0x1000);
    rig.dev.scroll_x = 12;
    sim_timer* const busy_timer = rig.dev.busy_timer;
    ep1c12_init(rig.dev);
    EXPECT_EQ(thread_count(before), before);
    EXPECT_EQ(rig.dev.worker, nullptr);
    EXPECT_EQ(rig.dev.blit_in_flight, 0);
    EXPECT_EQ(rig.dev.vram, nullptr);
    EXPECT_TRUE(rig.dev.ram_copy.empty() && rig.dev.config_bits.empty() && rig.dev.dirty_tiles.empty());
    EXPECT_EQ(rig.dev.main_ram, nullptr);
    EXPECT_EQ(rig.dev.scroll_x, 0);
    EXPECT_EQ(rig.dev.clip.max_x, 0);
    EXPECT_EQ(rig.dev.fpga_revision, 0);
    EXPECT_EQ(rig.dev.busy_timer, nullptr);
    rig.dev.busy_timer = busy_timer;  // the rig frees it
}

TEST(BlitterWorker, VariableSwitchesTheThreadOff)
{
    struct row {
        const char* value;
        bool threaded;
    } cases[] = {{nullptr, true}, {"", true}, {"1", true}, {"no", true}, {"0", false}, {"0abc", false}};
    for (const row& c : cases) {
        blitter_rig rig(run_options_from(c.value, nullptr, nullptr));
        EXPECT_EQ(rig.dev.worker->threaded != 0, c.threaded) << (c.value ? c.value : "unset");
        EXPECT_EQ(rig.dev.worker->thread.joinable(), c.threaded);
    }
}

}  // namespace
