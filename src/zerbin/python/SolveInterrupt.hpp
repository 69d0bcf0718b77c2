#pragma once

#include <signal.h>

namespace zerbin::py
{
/// Ctrl-C during a solve: while it lives, a SIGINT makes the solve's deadline count as reached, so
/// the solve ends as its TimeLimit would (its solutions kept, its log saying it was interrupted).
/// It takes SIGINT over only from a handler (Python's own or another), never where SIGINT is
/// ignored or left to its default action. finish() puts the caller's handler back exactly as it
/// was. On the main thread it then, after an interrupt, hands the signal to it, so that Python runs
/// the caller's SIGINT handling: KeyboardInterrupt by default, raised from solve() once the solve
/// has stored its results. A solve on another thread hands each SIGINT on at once (the main thread
/// gets its KeyboardInterrupt as it would without the solve) and returns normally. A child made by
/// fork() during a solve gets the caller's handler back (giveBack, ForkRule).
class SolveInterrupt
{
public:
    SolveInterrupt();
    /// Restores the caller's handler and hands it the signal if one came, without raising: an
    /// exception is already on its way.
    ~SolveInterrupt();
    SolveInterrupt(SolveInterrupt const&) = delete;
    SolveInterrupt& operator=(SolveInterrupt const&) = delete;

    /// Restores the caller's handler; after an interrupt hands it the signal and runs Python's
    /// signal handlers, throwing pybind11::error_already_set with what they raised.
    void finish();

    /// Puts the caller's handler back where a solve has taken SIGINT over, for a solve that will
    /// not finish() here: the parent's, in a forked child, or one whose thread leaves Python for
    /// good at the program's end.
    static void giveBack() noexcept;

private:
    /// Puts the caller's handler back; true when a SIGINT came while ours was in place.
    bool restore() noexcept;

    struct sigaction saved_ = {};
    bool installed_ = false;
    /// Whether finish() hands a SIGINT that came to the caller's handler (on the main thread).
    bool reraise_ = false;
};
}  // namespace zerbin::py
