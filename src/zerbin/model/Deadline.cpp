/*
 * Decides when a solve must stop. A Deadline combines an optional limit in seconds from its start,
 * an optional read count after which it passes, and one process-wide interrupt flag that a signal
 * handler may raise. Each check through passedAtRead takes a read number. Once passed_ is set it
 * stays set, so later checks return true without looking at the clock. interruptedAfterRead raises
 * the shared flag at a chosen read, and every Deadline checked after that passes.
 */
#include "model/Deadline.hpp"

#include "model/Timer.hpp"

#include <limits>

namespace zerbin
{
namespace
{
/// Set by a signal handler: only a lock-free atomic may be touched there.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void Deadline::requestInterrupt() noexcept
{
    interruptRequested.store(true, std::memory_order_relaxed);
}

// Returns whether an interrupt was pending and clears it in the same atomic step.
bool Deadline::withdrawInterrupt() noexcept
{
    return interruptRequested.exchange(false, std::memory_order_relaxed);
}

bool Deadline::interruptPending() noexcept { return interruptRequested.load(std::memory_order_relaxed); }

Deadline::Deadline(Clock::time_point start, unsigned seconds) : start_(start), seconds_(seconds) {}

Deadline Deadline::afterReads(std::uint64_t reads)
{
    Deadline deadline;
    deadline.start_ = Clock::now();
    deadline.passAt_ = reads;
    return deadline;
}

Deadline Deadline::interruptedAfterRead(std::uint64_t read)
{
    Deadline deadline;
    deadline.start_ = Clock::now();
    deadline.interruptAfter_ = read;
    return deadline;
}

// Copies the limits and the passed and interrupted flags, but restarts the read count at 0.
Deadline::Deadline(Deadline const& other)
    : start_(other.start_), seconds_(other.seconds_), passAt_(other.passAt_), interruptAfter_(other.interruptAfter_),
      passed_(other.passed_.load()),
      interrupted_(other.interrupted_.load()), reads_(0)
{
}

Deadline& Deadline::operator=(Deadline const& other)
{
    if (this != &other)
    {
        start_ = other.start_;
        seconds_ = other.seconds_;
        passAt_ = other.passAt_;
        interruptAfter_ = other.interruptAfter_;
        passed_.store(other.passed_.load());
        interrupted_.store(other.interrupted_.load());
        reads_.store(0);
    }
    return *this;
}

bool Deadline::passedAtRead() const
{
    // The read number is taken before any check, so a check on an already passed deadline still
    // uses one up.
    std::uint64_t const read = reads_.fetch_add(1, std::memory_order_relaxed);
    if (passed_.load(std::memory_order_relaxed))
        return true;
    if (interruptRequested.load(std::memory_order_relaxed))
    {
        interrupted_.store(true, std::memory_order_relaxed);
        passed_.store(true, std::memory_order_relaxed);
        return true;
    }
    // Raises the shared flag but reports this read as not passed; the next read sees the flag. For
    // example, with reads counted from 0, interruptedAfterRead(2) returns false for reads 0 to 2,
    // and read 3 returns true and marks the deadline interrupted.
    if (interruptAfter_ && read == *interruptAfter_)
    {
        requestInterrupt();
        return false;
    }
    if (!(passAt_ && read >= *passAt_))
        return false;
    passed_.store(true, std::memory_order_relaxed);
    return true;
}

bool Deadline::cutPending() const noexcept
{
    // Touches neither the read count nor the clock: it reports only what earlier checks or an
    // interrupt have set.
    return passed_.load(std::memory_order_relaxed) || interruptRequested.load(std::memory_order_relaxed);
}

bool Deadline::reached() const
{
    if (passedAtRead())
        return true;
    if (!seconds_ || !Timer::limitReached(start_, *seconds_))
        return false;
    passed_.store(true, std::memory_order_relaxed);
    return true;
}

double Deadline::secondsLeft() const
{
    if (passedAtRead())
        return 0.0;
    if (!seconds_)
        return std::numeric_limits<double>::infinity();
    // Elapsed seconds as Timer::limitReached takes them, so that no time is left exactly when the
    // limit is reached.
    auto const elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    // For example, a 10-second limit with 2.5e9 ns elapsed leaves 7.5 seconds.
    double const left = static_cast<double>(*seconds_) - static_cast<double>(elapsed) * 1e-9;
    if (left > 0.0)
        return left;
    // Marks the deadline passed, so later checks return at once.
    passed_.store(true, std::memory_order_relaxed);
    return 0.0;
}
}  // namespace zerbin
