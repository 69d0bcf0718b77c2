#pragma once

// What the pricers share about a path once it is found: the edge lists of label chains and joins
// (labelling pricers), a path's cost (every pricer) and its scaled reduced cost.

#include "graph/GraphInterface.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zerbin::pricing_detail
{
/// Sum of f(edge value) over the edges, looked up through the graph's edge index; std::out_of_range
/// for an id the index does not hold.
template <class Graph, class F>
[[nodiscard]] std::int64_t sumOverEdges(Graph const& graph, std::vector<unsigned int> const& edges, F const& f)
{
    std::int64_t sum = 0;
    for (unsigned int id : edges)
    {
        if (id >= graph.edge_index.size() || graph.edge_index[id] == nullptr)
            throw std::out_of_range("edge id exceeds the number of edges");
        sum += static_cast<std::int64_t>(f(graph.edge_index[id]->value));
    }
    return sum;
}

/// Cost of a path in the user's units: the sum of its edges' costs as the user gave them (a
/// contracted chain's edge carries the sum of the chain's edges). Pricing compares reduced costs on
/// scaled integers, but a path column's cost in the master and in a solution is never rounded.
template <class Graph> [[nodiscard]] double originalCost(Graph const& graph, std::vector<unsigned int> const& edges)
{
    double sum = 0.0;
    for (unsigned int id : edges)
    {
        if (id >= graph.edge_index.size() || graph.edge_index[id] == nullptr)
            throw std::out_of_range("edge id exceeds the number of edges");
        sum += graph.edge_index[id]->value.cost;
    }
    return sum;
}

/// Scaled reduced cost of a path of a one-target pricer: its edges' reduced costs minus the target
/// dual of the current call.
template <class Graph>
[[nodiscard]] std::int64_t reducedCost(Graph const& graph, std::vector<unsigned int> const& edges,
                                       std::int64_t targetDual)
{
    return sumOverEdges(graph, edges, [](auto const& value) { return value.reducedCost; }) - targetDual;
}

/// Number of edges of a label's chain back to its initial label.
template <class Label> [[nodiscard]] std::size_t chainLength(Label const* label) noexcept
{
    std::size_t n = 0;
    for (; label != nullptr && label->parent != nullptr; label = label->parent)
        ++n;
    return n;
}

/// Appends the edge ids of a forward label's chain in path order (source first).
template <class Label> void appendForwardChain(Label const* label, std::vector<unsigned int>& out)
{
    std::size_t const begin = out.size();
    for (; label != nullptr && label->parent != nullptr; label = label->parent)
        out.push_back(label->edge);
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end());
}

/// Appends the edge ids of a backward label's chain in path order (target last).
template <class Label> void appendBackwardChain(Label const* label, std::vector<unsigned int>& out)
{
    for (; label != nullptr && label->parent != nullptr; label = label->parent)
        out.push_back(label->edge);
}

/// The path of a forward label joined to a backward label across the edge between their vertices.
template <class Label>
[[nodiscard]] std::vector<unsigned int> joinedPath(Label const& forward, unsigned int edge, Label const& backward)
{
    std::vector<unsigned int> edges;
    edges.reserve(chainLength(&forward) + 1 + chainLength(&backward));
    appendForwardChain(&forward, edges);
    edges.push_back(edge);
    appendBackwardChain(&backward, edges);
    return edges;
}
}  // namespace zerbin::pricing_detail
