/*
 * Builds a graph resource through one of two constructors, chosen by bounds kind: per-vertex or
 * per-edge bound vectors, or one global upper bound. Each throws std::logic_error when the
 * BoundsType passed does not match its form.
 */
#include "model/IResource.hpp"

#include <stdexcept>

namespace zerbin
{
// The vectors are taken over before the check, so that a refused resource releases them.
IResource::IResource(ConsumptionType consumptionType, std::vector<int>&& consumption, BoundsType boundsType,
                     std::vector<int>&& lbs, std::vector<int>&& ubs)
    : consumption(std::move(consumption)), lbs(std::move(lbs)), ubs(std::move(ubs)),
      consumptionType(consumptionType), boundsType(boundsType)
{
    // A Global resource comes only from the single-bound constructor.
    if (boundsType == BoundsType::Global)
        throw std::logic_error("Cannot assign lower bounds to BoundType::Global");
}

// lbs and ubs become one-element vectors, {0} and {ub}.
IResource::IResource(ConsumptionType consumptionType, std::vector<int>&& consumption, BoundsType boundsType, int ub)
    : consumption(std::move(consumption)), lbs{0}, ubs{ub}, consumptionType(consumptionType), boundsType(boundsType)
{
    if (boundsType != BoundsType::Global)
        throw std::logic_error("Must assign lower bounds to BoundType::Edge or BoundType::Vertex");
}
}  // namespace zerbin
