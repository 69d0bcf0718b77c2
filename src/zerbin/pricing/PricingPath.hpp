#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerbin
{
/// One path found by a pricer: its scaled reduced cost (sum of the edges' scaled reduced costs
/// minus the scaled dual of its target), the index of its target in the graph model's target list,
/// and its edge ids (ids of the reduced graph) in path order from the source to the target.
struct PricingPath
{
    std::int64_t reducedCost = 0;
    std::size_t targetIndex = 0;
    std::vector<unsigned int> edges;

    bool operator==(PricingPath const&) const = default;
};
}  // namespace zerbin
