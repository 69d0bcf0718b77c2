#pragma once

#include "model/ModelIds.hpp"
#include "model/PathIncidence.hpp"

#include <cstddef>
#include <vector>

namespace zerbin::model
{
/// The paths of an LP solution on one graph, summed: per vertex the flow leaving it (a path's value
/// once for each of its edges that leaves the vertex, so the final target gets nothing) and per
/// edge the flow on it. It measures a row's terms as a path's PathIncidence does, so a row's
/// activity computed from it (rowTermsValue) is the sum of value times LP coefficient over the paths.
class GraphFlow
{
public:
    /// No flow on a graph of numVertices vertex records and numEdges edge records.
    void reset(std::size_t numVertices, std::size_t numEdges)
    {
        departures_.assign(numVertices, 0.0);
        traversals_.assign(numEdges, 0.0);
    }

    /// Adds a path taken at value.
    void add(PathIncidence const& path, double value)
    {
        for (auto const& [vertex, count] : path.departureCounts())
            departures_[static_cast<std::size_t>(vertex)] += count * value;
        for (auto const& [edge, count] : path.traversalCounts())
            traversals_[static_cast<std::size_t>(edge)] += count * value;
    }

    [[nodiscard]] std::size_t numVertices() const noexcept { return departures_.size(); }
    [[nodiscard]] std::size_t numEdges() const noexcept { return traversals_.size(); }

    /// Flow leaving the vertex (0 past the graph's vertices).
    [[nodiscard]] double departures(VertexId vertex) const noexcept
    {
        auto const v = static_cast<std::size_t>(vertex);
        return v < departures_.size() ? departures_[v] : 0.0;
    }
    /// Flow on the edge (0 past the graph's edges).
    [[nodiscard]] double traversals(EdgeId edge) const noexcept
    {
        auto const e = static_cast<std::size_t>(edge);
        return e < traversals_.size() ? traversals_[e] : 0.0;
    }

private:
    std::vector<double> departures_;
    std::vector<double> traversals_;
};
}  // namespace zerbin::model
