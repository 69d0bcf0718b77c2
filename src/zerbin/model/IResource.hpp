#pragma once

#include <cstdint>
#include <vector>

namespace zerbin
{
/// One resource of a user graph: a consumption per vertex or per edge and its bounds per vertex, per
/// edge, or one global upper bound (with lower bound 0).
struct IResource
{
    enum class ConsumptionType : std::int32_t
    {
        Vertex = 0,
        Edge = 1
    };
    enum class BoundsType : std::int32_t
    {
        Vertex = 0,
        Edge = 1,
        Global = 2
    };

    /// Vertex or Edge bounds; throws std::logic_error for Global.
    IResource(ConsumptionType consumptionType, std::vector<int>&& consumption, BoundsType boundsType,
              std::vector<int>&& lbs, std::vector<int>&& ubs);
    /// A Global upper bound (lower bound 0); throws std::logic_error for Vertex or Edge.
    IResource(ConsumptionType consumptionType, std::vector<int>&& consumption, BoundsType boundsType, int ub);

    std::vector<int> consumption;
    std::vector<int> lbs;
    std::vector<int> ubs;
    ConsumptionType consumptionType;
    BoundsType boundsType;
};
}  // namespace zerbin
