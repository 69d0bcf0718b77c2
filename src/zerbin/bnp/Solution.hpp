#pragma once

#include "model/ModelIds.hpp"

#include <compare>
#include <cstdint>
#include <vector>

namespace zerbin
{
/// One integer solution of the master in solver ids: its cost, the paths it uses and the values of
/// the master variables, each list in the order of the LP columns they came from.
///
/// operator<=> compares with tolerances (values and costs within 1e-6 count as equal); it only
/// decides whether two solutions are the same. Sorting uses the exact order of compareExact.
class Solution
{
public:
    struct Path
    {
        double value;
        model::GraphModelId graphModelId;
        std::uint64_t targetIndex;
        double cost;
        std::vector<model::EdgeId> edges;

        /// By value, then cost (each beyond 1e-6), then graph model, target and edge list.
        std::weak_ordering operator<=>(Path const& other) const;
        bool operator==(Path const& other) const { return (*this <=> other) == 0; }
    };

    struct Variable
    {
        double value;
        model::VariableId variableId;

        /// By value (beyond 1e-6), then variable id.
        std::weak_ordering operator<=>(Variable const& other) const;
        bool operator==(Variable const& other) const { return (*this <=> other) == 0; }
    };

    Solution(double cost, std::vector<Path>&& paths, std::vector<Variable>&& variables);

    /// By cost (beyond 1e-6), then the path lists, then the variable lists, lexicographically.
    std::weak_ordering operator<=>(Solution const& other) const;
    bool operator==(Solution const& other) const { return (*this <=> other) == 0; }

    /// A strict total order without tolerances over the same keys in the same order (cost, paths,
    /// variables; within a path value, cost, graph model, target, edges), for sorting: the
    /// tolerant order is not transitive. Where no two keys lie within 1e-6 both orders agree.
    [[nodiscard]] static std::strong_ordering compareExact(Solution const& a, Solution const& b);

    double cost;
    std::vector<Path> paths;
    std::vector<Variable> variables;
};
}  // namespace zerbin
