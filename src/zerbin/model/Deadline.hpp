#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

namespace zerbin
{
/// The one time limit of a solve: its start (the origin of the limit and of every printed time)
/// plus TimeLimit. Every step that can take long is handed the solve's Deadline and asks it, so
/// that "is the limit reached" and "how much time is left" have one answer. Safe to read from any
/// thread; once reached it stays reached. An interrupt (Ctrl-C during a solve) makes every deadline
/// of the process count as reached at its next read, so an interrupted solve ends as its limit
/// would have ended it.
class Deadline
{
public:
    using Clock = std::chrono::system_clock;

    /// No limit: never reached, infinitely much time left.
    Deadline() = default;
    /// `seconds` after `start`, judged by Timer::limitReached. Any 32-bit TimeLimit is a limit (the
    /// default 2^31 - 1 seconds too): the deadline never adds it to a time point, and even then a
    /// nanosecond clock would hold it for centuries past today.
    Deadline(Clock::time_point start, unsigned seconds);
    /// Not reached for its first `reads` reads (with no limit on the time left), reached from then
    /// on: tests cut a solve at a chosen look at the deadline, whatever the timing.
    static Deadline afterReads(std::uint64_t reads);
    /// Without a limit; right after its read number `read` (counted from 0, itself not reached) an
    /// interrupt is requested, as by Ctrl-C: tests land the signal between two chosen reads. The
    /// request is process-wide, and the test withdraws it.
    static Deadline interruptedAfterRead(std::uint64_t read);
    Deadline(Deadline const& other);
    Deadline& operator=(Deadline const& other);

    /// True once the limit has passed (reads the clock until it has, then remembers).
    [[nodiscard]] bool reached() const;
    /// Seconds until the limit, 0 once it has passed, +infinity without a limit.
    [[nodiscard]] double secondsLeft() const;
    /// The solve's start.
    [[nodiscard]] Clock::time_point start() const { return start_; }
    /// Whether there is a limit at all.
    [[nodiscard]] bool limited() const { return seconds_.has_value() || passAt_.has_value(); }
    /// True when an earlier read found the deadline reached, or an interrupt waits for the next read;
    /// reads no clock and counts no read. A step that asks at every turn (the LP solver's iteration
    /// callback) asks this and leaves the clock to rarer reads.
    [[nodiscard]] bool cutPending() const noexcept;
    /// True when an interrupt, not the time limit, made this deadline reached.
    [[nodiscard]] bool interrupted() const { return interrupted_.load(std::memory_order_relaxed); }
    /// What the log lines of the steps this deadline cut short say: "Interrupted" or "TimeLimit
    /// reached".
    [[nodiscard]] char const* cutText() const { return interrupted() ? "Interrupted" : "TimeLimit reached"; }

    /// Asks every deadline to count as reached from its next read on. Safe in a signal handler:
    /// one store to a lock-free atomic.
    static void requestInterrupt() noexcept;
    /// Withdraws the request; true when there was one.
    static bool withdrawInterrupt() noexcept;
    /// Whether an interrupt has been requested and not withdrawn: what waits beside a solve (its
    /// console's last lines) waits less.
    [[nodiscard]] static bool interruptPending() noexcept;

    /// How often reached() or secondsLeft() was asked: tests use it to see that a long step looks
    /// at the clock as it goes.
    [[nodiscard]] std::uint64_t reads() const { return reads_.load(std::memory_order_relaxed); }

private:
    /// Counts the read; true when the deadline was reached before, or is reached at this read
    /// (afterReads). The clock is the callers' to read.
    [[nodiscard]] bool passedAtRead() const;

    Clock::time_point start_{};
    /// The TimeLimit counted from start_; none for a deadline without a limit.
    std::optional<unsigned> seconds_;
    /// The read from which on the deadline is reached (afterReads), counted from 0.
    std::optional<std::uint64_t> passAt_;
    /// The read after which an interrupt is requested (interruptedAfterRead).
    std::optional<std::uint64_t> interruptAfter_;
    mutable std::atomic<bool> passed_{false};
    mutable std::atomic<bool> interrupted_{false};
    mutable std::atomic<std::uint64_t> reads_{0};
};

/// The one sign that the solve's Deadline cut a step short before it reached a result: an LP solve
/// stopped by its time limit, or not started since no time was left; a pricing call, or the columns
/// of the paths it found, cut during the search. The step proved nothing (a pricer's path list,
/// possibly empty, is no sign of optimality); the loop that ran it ends with its "TimeLimit
/// reached" line. Not a std::runtime_error, so that no handler of a failed step takes it for one.
class DeadlineReached : public std::exception
{
public:
    [[nodiscard]] char const* what() const noexcept override { return "TimeLimit reached"; }
};
}  // namespace zerbin
