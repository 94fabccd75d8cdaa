// The worker thread that runs command lists beside the emulation, the
// hand-over of a list and the waits for it.
#include <system_error>

#include "blitter/ep1c12_device.h"
#include "platform/log.h"

void blit_worker_loop(ep1c12_device::blit_worker& worker)
{
    std::unique_lock<std::mutex> lock(worker.mutex);
    for (;;) {
        worker.cond.wait(lock, [&] { return worker.pending || worker.stop; });
        if (worker.stop)  // wins over a list handed over but not started
            return;
        lock.unlock();
        ep1c12_run_list(*worker.device);
        lock.lock();
        worker.pending = 0;
        worker.cond.notify_all();
    }
}

void ep1c12_start_worker(ep1c12_device& device, bool threaded)
{
    ep1c12_stop_worker(device);
    auto worker = std::make_unique<ep1c12_device::blit_worker>();
    worker->device = &device;
    worker->threaded = 1;
    if (!threaded) {
        worker->threaded = 0;
    } else {
        try {
            worker->thread = std::thread(blit_worker_loop, std::ref(*worker));
        } catch (const std::system_error& e) {
            log_printf("blitter: worker thread not started (%s); drawing on the emulation thread", e.what());
            worker->threaded = 0;
        }
    }
    device.worker = std::move(worker);
}

void ep1c12_stop_worker(ep1c12_device& device)
{
    ep1c12_device::blit_worker* worker = device.worker.get();
    if (worker && worker->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(worker->mutex);
            worker->stop = 1;
            worker->cond.notify_all();
        }
        worker->thread.join();
    }
    device.worker.reset();
    device.blit_in_flight = 0;
}

void ep1c12_wait_idle(ep1c12_device& device)
{
    if (!device.blit_in_flight)
        return;
    ep1c12_device::blit_worker* worker = device.worker.get();
    if (worker && worker->threaded) {
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->cond.wait(lock, [&] { return !worker->pending; });
    }
    device.blit_in_flight = 0;
}

// The last step of a start: the list copy, run position and window are all
// set; the mutex publishes them to the worker.
void ep1c12_hand_over(ep1c12_device& device)
{
    device.blit_in_flight = 1;
    ep1c12_device::blit_worker* worker = device.worker.get();
    if (worker && worker->threaded) {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->pending = 1;
        worker->cond.notify_all();
    } else {
        ep1c12_run_list(device);
    }
}
