#include "model/Deadline.hpp"

#include <limits>

namespace zerbin
{
namespace
{
/// A TimeLimit of ten years or more is no limit.
constexpr unsigned noLimitFrom = 10u * 365u * 24u * 3600u;
}  // namespace

Deadline::Deadline(Clock::time_point start, unsigned seconds) : start_(start)
{
    if (seconds < noLimitFrom)
        limit_ = start + std::chrono::seconds(seconds);
}

Deadline Deadline::afterReads(std::uint64_t reads)
{
    Deadline deadline;
    deadline.start_ = Clock::now();
    deadline.passAt_ = reads;
    return deadline;
}

Deadline::Deadline(Deadline const& other)
    : start_(other.start_), limit_(other.limit_), passAt_(other.passAt_), passed_(other.passed_.load()), reads_(0)
{
}

Deadline& Deadline::operator=(Deadline const& other)
{
    if (this != &other)
    {
        start_ = other.start_;
        limit_ = other.limit_;
        passAt_ = other.passAt_;
        passed_.store(other.passed_.load());
        reads_.store(0);
    }
    return *this;
}

bool Deadline::passedAtRead() const
{
    std::uint64_t const read = reads_.fetch_add(1, std::memory_order_relaxed);
    if (passed_.load(std::memory_order_relaxed))
        return true;
    if (!(passAt_ && read >= *passAt_))
        return false;
    passed_.store(true, std::memory_order_relaxed);
    return true;
}

bool Deadline::reached() const
{
    if (passedAtRead())
        return true;
    if (!limit_ || Clock::now() < *limit_)
        return false;
    passed_.store(true, std::memory_order_relaxed);
    return true;
}

double Deadline::secondsLeft() const
{
    if (passedAtRead())
        return 0.0;
    if (!limit_)
        return std::numeric_limits<double>::infinity();
    double const left = std::chrono::duration<double>(*limit_ - Clock::now()).count();
    if (left > 0.0)
        return left;
    passed_.store(true, std::memory_order_relaxed);
    return 0.0;
}
}  // namespace zerbin
