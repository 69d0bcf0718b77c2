#include "pricing/GraphSupportInterface.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace zerbin
{
std::int64_t GraphSupportInterface::scale(double value)
{
    double const scaled = value * static_cast<double>(GraphInterface::scaleFactor);
    if (!std::isfinite(scaled) || std::fabs(scaled) > maxScaledMagnitude)
        throw std::domain_error("Cost or dual cannot be scaled to a pricing integer: " + std::to_string(value));
    // Half away from zero: add the largest double below one half with the sign of the product and
    // truncate, so that 0.5 scaled units round up while 0.49999999999999994 does not.
    double const half = std::signbit(scaled) ? -0.49999999999999994 : 0.49999999999999994;
    return static_cast<std::int64_t>(scaled + half);
}

void GraphSupportInterface::setTargetDuals(std::vector<double>&& duals)
{
    for (double dual : duals)
        (void)scale(dual);  // refuse bad input before anything changes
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

void GraphSupportInterface::setMaxCost(double dual) { costLimit = scale(dual); }

std::int64_t GraphSupportInterface::getTargetDual(std::size_t targetIndex) const
{
    return scale(targetDuals.at(targetIndex));
}

void GraphSupportInterface::clear()
{
    bestCost.store(costLimit, std::memory_order_relaxed);
    paths.clear();
}
}  // namespace zerbin
