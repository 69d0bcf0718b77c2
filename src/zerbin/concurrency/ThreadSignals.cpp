/*
 * Blocks SIGINT and SIGTERM on the calling thread only, leaving its other blocked signals as they
 * were.
 */
#include "concurrency/ThreadSignals.hpp"

#include <pthread.h>
#include <signal.h>

namespace zerbin::concurrency
{
void blockStopSignals() noexcept
{
    sigset_t stops;
    // A stack sigset_t starts indeterminate, so it is emptied before the two stop signals are
    // added.
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}
}  // namespace zerbin::concurrency
