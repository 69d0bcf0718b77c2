#pragma once
// Replays a given source-to-target walk through a labelling pricer's resource rules: the forward
// extension of label setting (Desrochers & Soumis 1988), one edge at a time, without dominance.

#include "pricing/Direction.hpp"
#include "pricing/RuleAnalysis.hpp"
#include "pricing/Rules.hpp"

#include <cstddef>
#include <vector>

namespace zerbin::pricing_detail
{
/// The values of a forward label at the source.
template <class Label, class Graph, class HardRules>
typename Label::resources_type forwardStart(Graph const& graph, HardRules const& hardRules, unsigned source,
                                            std::size_t numResources)
{
    typename Label::resources_type values{};
    if constexpr (Label::isDynamic)
        values.assign(numResources, 0);
    initialAll(hardRules, Direction::Forward, values, graph.out_adjacency[source].value);
    return values;
}

/// The forward extension of the label-setting searches over one edge from its tail v: false where
/// a hard rule fails, else `to` holds the values at the edge's head.
template <class Label, class Graph, class Edge, class HardRules, class UpdateRules>
bool extendForward(Graph const& graph, HardRules const& hardRules, UpdateRules const& updateRules,
                   typename Label::resources_type const& from, typename Label::resources_type& to, unsigned v,
                   Edge const& edge)
{
    auto const& valsV = graph.out_adjacency[v].value;
    auto const& valsW = graph.out_adjacency[edge.target_id].value;
    if (!passesAll(hardRules, Direction::Forward, from, valsV, valsW, edge.value))
        return false;
    if constexpr (Label::isDynamic)
        to.assign(from.size(), 0);
    else
        to.fill(0);
    updateAll(updateRules, Direction::Forward, from, to, valsV, valsW, edge.value);
    return true;
}

/// True when the edges (inner ids) form a walk from source to sink on the graph whose forward
/// extension passes every hard rule at every edge, exactly as a forward search would extend it, and
/// that uses no edge the searches leave out at the source and the target (GraphSupport::cutAtEnds).
template <class Label, class Graph, class Support, class HardRules, class UpdateRules>
bool walkPassesRules(Graph const& graph, Support const& support, HardRules const& hardRules,
                     UpdateRules const& updateRules, unsigned source, unsigned sink,
                     std::vector<unsigned int> const& edges, std::size_t numResources)
{
    if (edges.empty() || source >= graph.out_adjacency.size())
        return false;
    auto current = forwardStart<Label>(graph, hardRules, source, numResources);
    auto next = current;
    unsigned v = source;
    for (unsigned int const id : edges)
    {
        if (id >= graph.edge_index.size() || graph.edge_index[id] == nullptr)
            return false;
        auto const& edge = *graph.edge_index[id];
        if (static_cast<unsigned>(graph.getFromVertex(static_cast<model::EdgeId>(id))) != v)
            return false;
        unsigned const w = edge.target_id;
        if (support.cutAtEnds(v, w) || !extendForward<Label>(graph, hardRules, updateRules, current, next, v, edge))
            return false;
        std::swap(current, next);
        v = w;
    }
    return v == sink;
}
/// Whether the closed part edges[begin, end) of a walk from the source (the walk stands at the same
/// vertex before edges[begin] and after edges[end - 1]) can be gone round again at that place as
/// often as one likes with every rule kept: the forward replay passes every hard rule up to the
/// part's end and leaves every resource that a hard rule bounds at the value it had at the part's
/// start. The extension is a function of those values and the edge, so each further round repeats
/// the first one exactly and the rest of the walk meets the values it met before. A part along
/// which a bounded resource grows (or waits for a window) answers false.
template <class Label, class Graph, class HardRules, class UpdateRules>
bool closedPartRepeats(Graph const& graph, HardRules const& hardRules, UpdateRules const& updateRules,
                       unsigned source, std::vector<unsigned int> const& edges, std::size_t begin, std::size_t end,
                       std::size_t numResources)
{
    if (!(begin < end && end <= edges.size()) || source >= graph.out_adjacency.size())
        return false;
    auto current = forwardStart<Label>(graph, hardRules, source, numResources);
    auto next = current;
    auto atBegin = current;
    unsigned v = source;
    for (std::size_t k = 0; k < end; ++k)
    {
        if (k == begin)
            atBegin = current;
        unsigned int const id = edges[k];
        if (id >= graph.edge_index.size() || graph.edge_index[id] == nullptr)
            return false;
        auto const& edge = *graph.edge_index[id];
        if (static_cast<unsigned>(graph.getFromVertex(static_cast<model::EdgeId>(id))) != v
            || !extendForward<Label>(graph, hardRules, updateRules, current, next, v, edge))
            return false;
        std::swap(current, next);
        v = edge.target_id;
    }
    if (static_cast<unsigned>(graph.getFromVertex(static_cast<model::EdgeId>(edges[begin]))) != v)
        return false;
    std::vector<bool> const bounded = rules_detail::boundedResources(hardRules);
    for (std::size_t r = 0; r < bounded.size() && r < current.size(); ++r)
        if (bounded[r] && current[r] != atBegin[r])
            return false;
    return true;
}
}  // namespace zerbin::pricing_detail
