#pragma once

#include <functional>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <type_traits>

namespace zerbin
{
/// A bound shared between threads that only ever improves: Bound<std::less<void>> is an upper
/// bound (smaller values improve it), Bound<std::greater<void>> a lower bound. A value that does
/// not improve the bound costs only a shared lock; concurrent improvers never move it backwards.
template <class Compare> class Bound
{
public:
    /// Starts at the bound that says nothing: +infinity for an upper bound, -infinity for a lower.
    Bound() : value_(initialValue()) {}
    explicit Bound(double value) : value_(value) {}

    Bound(Bound const&) = delete;
    Bound& operator=(Bound const&) = delete;

    /// Stores x when it improves on the held value; NaN never improves.
    void update(double x)
    {
        {
            std::shared_lock<std::shared_mutex> lock(mutex_);
            if (!Compare{}(x, value_))
                return;
        }
        std::unique_lock<std::shared_mutex> lock(mutex_);
        // Another writer may have improved the value between the two locks.
        if (Compare{}(x, value_))
            value_ = x;
    }

    [[nodiscard]] double get() const
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        return value_;
    }

private:
    static constexpr double initialValue()
    {
        if constexpr (std::is_same_v<Compare, std::greater<void>>)
            return -std::numeric_limits<double>::infinity();
        else
            return std::numeric_limits<double>::infinity();
    }

    mutable std::shared_mutex mutex_;
    double value_;
};

/// The relative distance between an upper bound and a lower bound: +infinity while either bound
/// is open (or NaN), 0 when both are near zero, 1 when they have opposite signs, otherwise
/// |upper - lower| / max(|upper|, |lower|).
[[nodiscard]] double relativeGap(double upper, double lower);

/// The gap test: whether an upper bound lies within the gaps of a lower one, upper - lower at most
/// mipGapAbs plus the cost tolerance, or at most mipGap times the larger magnitude. The cost
/// tolerance is absolute on purpose: added to the relative gap it would let a cost of 1e7 close 10
/// above its bound whatever MIPGap says, and near zero the relative gap says nothing the absolute
/// one does not. An open bound (or NaN) on either side is never within a gap. The tree closes its
/// nodes by it, and the ending line tells by it how the cost and the bound it shows lie.
[[nodiscard]] bool withinGaps(double upper, double lower, double mipGap, double mipGapAbs);
}  // namespace zerbin
