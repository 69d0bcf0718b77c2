/*
 * Turns unscaled costs and duals into 64-bit pricing integers at the container's factor and keeps
 * one pricing call's state. expectTargetDuals runs before the edges are scaled and records the
 * largest magnitude and wholeness of the coming target duals. setTargetDuals then checks every
 * dual, takes the largest as costLimit and stores them. clear rescales that limit at the call's
 * factor, resets the cut-off and the within-margin record, and empties the paths.
 */
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace zerbin
{
namespace
{
// Half away from zero: add the largest double below one half with the sign of the product and
// truncate, so that 0.5 scaled units round up while 0.49999999999999994 does not.
std::int64_t roundScaled(double scaled)
{
    double const half = std::signbit(scaled) ? -0.49999999999999994 : 0.49999999999999994;
    // Example: 2.5 becomes 2.99999999999999994, which is 3.0 as a double and truncates to 3; -2.5
    // gives -3.
    return static_cast<std::int64_t>(scaled + half);
}

[[noreturn]] void refuse(double value)
{
    throw std::domain_error("Cost or dual cannot be scaled to a pricing integer: " + std::to_string(value));
}
}  // namespace

std::int64_t GraphSupportInterface::scale(double value)
{
    return scale(value, static_cast<double>(GraphInterface::scaleFactor));
}

std::int64_t GraphSupportInterface::scale(double value, double factor)
{
    double const scaled = value * factor;
    // Checked before rounding, because casting a double beyond the int64 range to an integer is
    // undefined.
    if (!std::isfinite(scaled) || std::fabs(scaled) > maxScaledMagnitude)
        refuse(value);
    return roundScaled(scaled);
}

std::int64_t GraphSupportInterface::scaleTargetDual(double value, double factor)
{
    if (!std::isfinite(value))
        refuse(value);
    double const scaled = value * factor;
    // Example: 1e20 at factor 1e6 is 1e26, above 2^61, so it returns 2^61 with the sign of scaled.
    if (std::fabs(scaled) >= maxScaledTargetDual)
        return static_cast<std::int64_t>(std::copysign(maxScaledTargetDual, scaled));
    return roundScaled(scaled);
}

bool GraphSupportInterface::wholeAtUsual(double value) noexcept
{
    double const scaled = value * GraphInterface::scaleFactor;
    return std::fabs(scaled - std::nearbyint(scaled)) <= wholeUnitSlack;
}

void GraphSupportInterface::expectTargetDuals(std::vector<double> const& duals) noexcept
{
    largestExpectedTargetDual = 0.0;
    expectedTargetDualsWhole = true;
    for (double dual : duals)
    {
        largestExpectedTargetDual = std::max(largestExpectedTargetDual, std::fabs(dual));
        expectedTargetDualsWhole = expectedTargetDualsWhole && (!std::isfinite(dual) || wholeAtUsual(dual));
    }
}

void GraphSupportInterface::noteCostsOutOfRange() noexcept
{
    // Later calls price this container only at the usual unit.
    graph.usualUnitOnly.store(true, std::memory_order_relaxed);
    noteWithinMargin(-std::numeric_limits<double>::infinity());
}

void GraphSupportInterface::setTargetDuals(std::vector<double>&& duals)
{
    // Every dual is checked first, so a throw leaves targetDuals and costLimit unchanged.
    for (double dual : duals)
        (void)scaleTargetDual(dual, factor());  // refuse bad input before anything changes
    if (!duals.empty())
    {
        std::size_t best = 0;
        for (std::size_t i = 1; i < duals.size(); ++i)
            if (duals[i] > duals[best])
                best = i;
        setMaxCost(duals[best]);
    }
    targetDuals = std::move(duals);
}

void GraphSupportInterface::setMaxCost(double dual)
{
    costLimit = scaleTargetDual(dual, factor());
    costLimitValue_ = dual;
}

std::int64_t GraphSupportInterface::getTargetDual(std::size_t targetIndex) const
{
    return scaleTargetDual(targetDuals.at(targetIndex), factor());
}

void GraphSupportInterface::clear()
{
    // The limit follows the factor of the call's reduced costs, whichever of them was set first.
    if (costLimitValue_)
        costLimit = scaleTargetDual(*costLimitValue_, factor());
    bestCost.store(costLimit, std::memory_order_relaxed);
    leastWithinMargin.store(0.0, std::memory_order_relaxed);
    paths.clear();
}
}  // namespace zerbin
