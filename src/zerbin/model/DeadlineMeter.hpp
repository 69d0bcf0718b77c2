#pragma once

#include "model/Deadline.hpp"

#include <cstdint>

namespace zerbin
{
/// Reads a deadline once per `interval` units of one long loop's work (vertices, edges or records
/// visited), so that a step over millions of items stops soon after the limit while the clock is
/// read too seldom to cost anything measurable. One meter serves one thread.
class DeadlineMeter
{
public:
    /// Units of work between two reads: the one rate at which every long loop of a solve reads its
    /// deadline (pricing's WorkMeter and the bucket pricer's schedule count their work in it too).
    static constexpr std::uint64_t defaultInterval = 4096;

    explicit DeadlineMeter(Deadline const& deadline, std::uint64_t interval = defaultInterval)
        : DeadlineMeter(&deadline, interval)
    {
    }
    /// A meter that reads nothing where `deadline` is null.
    explicit DeadlineMeter(Deadline const* deadline, std::uint64_t interval = defaultInterval)
        : deadline_(deadline), interval_(interval), next_(interval)
    {
    }

    /// Counts `units` of work; throws DeadlineReached when a read finds the deadline passed.
    void step(std::uint64_t units = 1)
    {
        done_ += units;
        if (done_ >= next_)
        {
            next_ = done_ + interval_;
            read();
        }
    }

    /// Reads the deadline now, whatever the work counted (a loop that may do less than one
    /// interval's work reads it at its start); throws DeadlineReached once it has passed.
    void read() const
    {
        if (deadline_ != nullptr && deadline_->reached())
            throw DeadlineReached();
    }

private:
    Deadline const* deadline_;
    std::uint64_t interval_;
    std::uint64_t next_;
    std::uint64_t done_ = 0;
};
}  // namespace zerbin
