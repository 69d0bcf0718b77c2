#pragma once

#include <signal.h>

namespace zerbin::py
{
/// Ctrl-C during a call of solve(), from the call on (its wait for another solve included): while
/// such a call lives, a SIGINT makes the solve's deadline count as reached, so the solve ends as its
/// TimeLimit would (its solutions kept, its log saying it was interrupted), and a call still waiting
/// for its turn ends its wait (interrupted()). It takes SIGINT over only from a handler (Python's
/// own or another), never where SIGINT is ignored or left to its default action; the calls of
/// several threads (one solving, others waiting) share the takeover, and the last to finish puts
/// the caller's handler back exactly as it was, with its flags: under Python's own handler a system
/// call that the signal interrupts fails with EINTR as it would without the solve, so that a main
/// thread blocked in a lock or a queue wakes up.
///
/// Python runs its signal handlers on the main thread alone. A SIGINT that lands on another thread
/// is sent on to the main thread. There, when the main thread is not in solve() itself, the
/// caller's handler runs at once (the main thread gets its KeyboardInterrupt as it would without
/// the solve, whatever it waits on) and a solve on another thread returns normally. A solve() on
/// the main thread hands an interrupt that came during its call to the caller's handler once it has
/// stored its results (finish): KeyboardInterrupt by default, raised from solve(). A child made by
/// fork() during a solve gets the caller's handler back (startAfreshInChild, ForkRule).
///
/// Made, used and finished with the interpreter lock held.
class SolveInterrupt
{
public:
    SolveInterrupt();
    /// Restores the caller's handler and hands it the signal if one came, without raising: an
    /// exception is already on its way.
    ~SolveInterrupt();
    SolveInterrupt(SolveInterrupt const&) = delete;
    SolveInterrupt& operator=(SolveInterrupt const&) = delete;

    /// True once a SIGINT has come since this call began. Safe from any thread, without the lock.
    [[nodiscard]] bool interrupted() const noexcept;

    /// The call has its turn and its solve starts now: withdraws an interrupt request left from an
    /// earlier solve, unless a SIGINT came during this call's wait: then the solve stops at its first
    /// look at its deadline.
    void startSolve() noexcept;

    /// Restores the caller's handler; after an interrupt hands it the signal and runs Python's
    /// signal handlers, throwing pybind11::error_already_set with what they raised.
    void finish();

    /// In a forked child, whose solves and waits were its parent's: no call shares the takeover,
    /// and the caller's handler is back.
    static void startAfreshInChild() noexcept;

private:
    /// Ends this call's share of the takeover; true when a SIGINT came during the call and the
    /// caller's handler is still to get it (on the main thread).
    bool restore() noexcept;

    /// The count of SIGINTs when the call began.
    unsigned seen_ = 0;
    bool installed_ = false;
    /// Whether this call runs on the main thread, and so hands a SIGINT that came to the caller's
    /// handler at its end.
    bool main_ = false;
    /// Whether this call ran a solve (startSolve); the solve's interrupt request is withdrawn at its end.
    bool solving_ = false;
};
}  // namespace zerbin::py
