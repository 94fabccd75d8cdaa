/*
 * Records quit signals in one flag that the main loop polls, and keeps each replaced action so
 * that release can put it back; several signals before a poll count as one request.
 */
#include "frontend/host/quit_signals.h"

#include <csignal>
#include <cstddef>

namespace {

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t QUIT_SIGNAL_COUNT = sizeof QUIT_SIGNALS / sizeof QUIT_SIGNALS[0];

volatile std::sig_atomic_t quit_seen = 0;
struct sigaction earlier[QUIT_SIGNAL_COUNT];
bool caught[QUIT_SIGNAL_COUNT];

void on_quit_signal(int) { quit_seen = 1; }

}  // namespace

void quit_signals_catch()
{
    quit_seen = 0;  // one of an earlier run in this process is not this run's
    for (size_t i = 0; i < QUIT_SIGNAL_COUNT; i++) {
        // Testing caught first keeps a second call from overwriting the saved action with this
        // file's own handler.
        if (caught[i] || sigaction(QUIT_SIGNALS[i], nullptr, &earlier[i]) != 0 || earlier[i].sa_handler != SIG_DFL)
            continue;
        struct sigaction handler {};
        handler.sa_handler = on_quit_signal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;  // reads and writes under way go on
        // Marked only when the handler went in, so release restores no signal that was left alone.
        caught[i] = sigaction(QUIT_SIGNALS[i], &handler, nullptr) == 0;
    }
}

void quit_signals_release()
{
    for (size_t i = 0; i < QUIT_SIGNAL_COUNT; i++)
        if (caught[i]) {
            sigaction(QUIT_SIGNALS[i], &earlier[i], nullptr);
            caught[i] = false;
        }
}

bool quit_signal_taken()
{
    if (!quit_seen)
        return false;
    quit_seen = 0;
    return true;
}
