#pragma once
// Replays a given source-to-target walk through a labelling pricer's resource rules: the forward
// extension of label setting (Desrochers & Soumis 1988), one edge at a time, without dominance.

#include "pricing/Direction.hpp"
#include "pricing/Rules.hpp"

#include <cstddef>
#include <vector>

namespace zerbin::pricing_detail
{
/// True when the edges (inner ids) form a walk from source to sink on the graph whose forward
/// extension passes every hard rule at every edge, exactly as a forward search would extend it.
template <class Label, class Graph, class HardRules, class UpdateRules>
bool walkPassesRules(Graph const& graph, HardRules const& hardRules, UpdateRules const& updateRules,
                     unsigned source, unsigned sink, std::vector<unsigned int> const& edges, std::size_t numResources)
{
    if (edges.empty() || source >= graph.out_adjacency.size())
        return false;
    Label current;
    if constexpr (Label::isDynamic)
        current.resources.assign(numResources, 0);
    initialAll(hardRules, Direction::Forward, current.resources, graph.out_adjacency[source].value);
    Label next = current;
    unsigned v = source;
    for (unsigned int const id : edges)
    {
        if (id >= graph.edge_index.size() || graph.edge_index[id] == nullptr)
            return false;
        auto const& edge = *graph.edge_index[id];
        if (static_cast<unsigned>(graph.getFromVertex(static_cast<model::EdgeId>(id))) != v)
            return false;
        unsigned const w = edge.target_id;
        auto const& valsV = graph.out_adjacency[v].value;
        auto const& valsW = graph.out_adjacency[w].value;
        if (!passesAll(hardRules, Direction::Forward, current.resources, valsV, valsW, edge.value))
            return false;
        if constexpr (Label::isDynamic)
            next.resources.assign(numResources, 0);
        else
            next.resources.fill(0);
        updateAll(updateRules, Direction::Forward, current.resources, next.resources, valsV, valsW, edge.value);
        std::swap(current.resources, next.resources);
        v = w;
    }
    return v == sink;
}
}  // namespace zerbin::pricing_detail
