#pragma once

#include "graph/GraphInterface.hpp"
#include "model/LinearExpr.hpp"
#include "model/ModelIds.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin::model
{
/// The vertex whose terms an edge of a path carries: the vertex the edge leaves. A vertex term of a
/// row therefore counts once for every edge of a path that leaves the vertex: the source counts, the
/// final target does not (unless the path leaves it again), a vertex left twice counts twice. The
/// master's coefficients (through PathIncidence) and pricing's edge charges (chargedDual) both ask
/// this one rule, so a path's LP reduced cost is its pricing reduced cost.
[[nodiscard]] constexpr VertexId chargedVertex(VertexId tail, VertexId /*head*/) noexcept
{
    return tail;
}

/// Duals of a graph's vertex terms and edge terms, summed per vertex and per edge over the rows.
using VertexDuals = std::unordered_map<VertexId, double>;
using EdgeDuals = std::unordered_map<EdgeId, double>;

/// Adds one row's dual times each of its graph terms' coefficients to the dual of the term's vertex
/// or edge: the duals that chargedDual then charges on edges.
void addTermDuals(LinearGraphExpr const& terms, double dual, VertexDuals& vertexDuals, EdgeDuals& edgeDuals);

/// The dual that pricing charges on an edge from tail to head: the dual of the vertex the edge
/// charges (chargedVertex) plus the edge's own. Missing duals count 0. Summed along a path this is
/// the sum over rows of dual times the path's coefficient (rowTermsValue on its PathIncidence).
[[nodiscard]] double chargedDual(VertexDuals const& vertexDuals, EdgeDuals const& edgeDuals, VertexId tail,
                                 VertexId head, EdgeId edge);

/// How one path meets the vertex and edge terms of rows: how often it uses each edge and how often
/// it leaves each vertex (chargedVertex of each of its edges), on the graph it runs on. Lists are in
/// the order of first occurrence along the path. A column keeps one, so nothing else walks a path's
/// edges to count vertices. Building one and each lookup stay cheap on paths of any length: a short
/// path is counted and looked up by a scan, a long one through an index of its lists sorted by id.
class PathIncidence
{
public:
    /// The incidence of a path that meets no graph term (no graph, or no edges).
    PathIncidence() = default;
    /// The path over edges (inner ids in order from the source) on graph.
    PathIncidence(GraphInterface const& graph, std::vector<EdgeId> const& edges);

    /// The graph the path runs on; none for a path without graph.
    [[nodiscard]] std::optional<GraphId> graphId() const noexcept { return graph_; }
    /// True when the path meets no vertex or edge (no edges, or no graph).
    [[nodiscard]] bool empty() const noexcept { return traversals_.empty(); }

    /// How often the path leaves the vertex.
    [[nodiscard]] unsigned departures(VertexId vertex) const noexcept;
    /// How often the path uses the edge.
    [[nodiscard]] unsigned traversals(EdgeId edge) const noexcept;

    /// (vertex, departures) for every vertex the path leaves, in order of first departure.
    [[nodiscard]] std::vector<std::pair<VertexId, unsigned>> const& departureCounts() const noexcept
    {
        return departures_;
    }
    /// (edge, traversals) for every edge the path uses, in order of first use.
    [[nodiscard]] std::vector<std::pair<EdgeId, unsigned>> const& traversalCounts() const noexcept
    {
        return traversals_;
    }

    /// Counts of ids in a list at most this long are found by a scan; longer lists get an index.
    static constexpr std::size_t scanLength = 16;

private:
    std::optional<GraphId> graph_;
    std::vector<std::pair<VertexId, unsigned>> departures_;
    std::vector<std::pair<EdgeId, unsigned>> traversals_;
    /// Positions in departures_ and traversals_ in the order of their ids; empty for short lists.
    std::vector<std::uint32_t> departuresById_;
    std::vector<std::uint32_t> traversalsById_;
};

/// The value of a row's terms on one graph at a measure of departures per vertex and traversals per
/// edge: every vertex term's coefficient times the departures from its vertex, plus every edge
/// term's coefficient times the traversals of its edge. On a path's PathIncidence this is the path
/// column's coefficient from those terms; on flows summed over the paths of an LP solution
/// (GraphFlow) it is the terms' activity there.
template <class Measure> [[nodiscard]] double rowTermsValue(LinearGraphExpr const& terms, Measure const& measure)
{
    double value = 0.0;
    for (auto const& [coefficient, vertex] : terms.vertexTerms)
        value += coefficient * measure.departures(vertex);
    for (auto const& [coefficient, edge] : terms.edgeTerms)
        value += coefficient * measure.traversals(edge);
    return value;
}
}  // namespace zerbin::model
