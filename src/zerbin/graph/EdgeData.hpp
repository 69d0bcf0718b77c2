#pragma once

#include <cstdint>

namespace zerbin::graph
{
/// Edge value of a resource-free graph: edge id, scaled reduced cost, user cost.
struct EdgeDataPlain
{
    unsigned int id = 0;
    std::int64_t reducedCost = 0;
    double cost = 0.0;
};

/// Edge value of a graph with resources: edge id, consumption(s) (an array of ints or a vector of
/// ints), scaled reduced cost, user cost. Instance types may use it or define their own record with
/// the same field names.
template <class Consumption> struct EdgeDataWith
{
    unsigned int id = 0;
    Consumption consumption{};
    std::int64_t reducedCost = 0;
    double cost = 0.0;
};
}  // namespace zerbin::graph
