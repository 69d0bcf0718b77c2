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
    /// Units of work between two reads.
    static constexpr std::uint64_t defaultInterval = 4096;

    explicit DeadlineMeter(Deadline const& deadline, std::uint64_t interval = defaultInterval)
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
            if (deadline_.reached())
                throw DeadlineReached();
        }
    }

private:
    Deadline const& deadline_;
    std::uint64_t interval_;
    std::uint64_t next_;
    std::uint64_t done_ = 0;
};
}  // namespace zerbin
