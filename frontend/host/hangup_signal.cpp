/*
 * Turns SIGHUP into a flag: the handler only stores to it, which is allowed inside a signal
 * handler, and hangup_taken reads and clears it from ordinary code.
 */
#include "frontend/host/hangup_signal.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t hangup_seen = 0;

void on_hangup(int) { hangup_seen = 1; }

}  // namespace

void hangup_catch()
{
    struct sigaction current {};
    // The null action only queries, so a handler already installed is kept too.
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction caught {};
    caught.sa_handler = on_hangup;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;  // reads and writes under way go on
    sigaction(SIGHUP, &caught, nullptr);
}

bool hangup_taken()
{
    if (!hangup_seen)
        return false;
    hangup_seen = 0;
    return true;
}
