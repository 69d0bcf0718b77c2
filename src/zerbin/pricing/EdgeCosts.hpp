#pragma once

#include "model/GraphSourceTargets.hpp"
#include "model/PathIncidence.hpp"
#include "model/WalkItems.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerbin::pricing_detail
{
/// Writes the scaled reduced cost of every edge of a graph container into both adjacency copies.
/// The dual an edge pays is that of model::chargedDual: the dual of the vertex it charges
/// (model::chargedVertex: its tail, as a path pays the duals of the vertices it leaves) plus its
/// own, by the rule that gives the master's coefficients. The vertex duals are laid out once per
/// call in an array by vertex, so that an edge costs an index rather than a hash lookup. The
/// out-records are computed first; each in-record copies the value of its edge's out-record. The
/// graph notes whether any reduced cost is negative, and a container that keeps them gets each
/// edge's reduced cost before rounding as well (for the acceptance of long paths).
template <class G>
void writeReducedCosts(G& graph, model::VertexDuals const& vertexDuals, model::EdgeDuals const& edgeDuals,
                       bool costFree)
{
    std::size_t const n = graph.out_adjacency.size();
    std::vector<double> vertexDual(n, 0.0);
    for (auto const& [vertex, dual] : vertexDuals)
        if (static_cast<std::size_t>(vertex) < n)
            vertexDual[static_cast<std::size_t>(vertex)] = dual;
    bool negative = false;
    constexpr bool keepsUnscaled = requires { graph.unscaledReducedCosts; };
    if constexpr (keepsUnscaled)
        graph.unscaledReducedCosts.assign(graph.edge_index.size(), 0.0);
    for (std::size_t u = 0; u < n; ++u)
        for (auto& edge : graph.out_adjacency[u].edges)
        {
            auto const charged = static_cast<std::size_t>(
                model::chargedVertex(static_cast<model::VertexId>(u), static_cast<model::VertexId>(edge.target_id)));
            double dual = charged < n ? vertexDual[charged] : 0.0;
            if (!edgeDuals.empty())
                if (auto const it = edgeDuals.find(static_cast<model::EdgeId>(edge.value.id)); it != edgeDuals.end())
                    dual += it->second;
            double const reduced = costFree ? -dual : edge.value.cost - dual;
            edge.value.reducedCost = GraphSupportInterface::scale(reduced);
            if constexpr (keepsUnscaled)
                if (edge.value.id < graph.unscaledReducedCosts.size())
                    graph.unscaledReducedCosts[edge.value.id] = reduced;
            negative = negative || edge.value.reducedCost < 0;
        }
    for (auto& vertex : graph.in_adjacency)
        for (auto& edge : vertex.edges)
            edge.value.reducedCost = graph.edge_index[edge.value.id]->value.reducedCost;
    graph.negativeReducedCosts = negative;
}

/// The items of a graph container that walks with these ends may use (model::markWalkItems), read
/// from the container's adjacency copies (each in-record names the edge's tail).
template <class G>
void markWalkItems(G const& graph, std::vector<model::WalkItemEnds> const& ends, Deadline const* deadline,
                   std::vector<char>& edges, std::vector<char>& vertices)
{
    model::markWalkItems(
        graph.out_adjacency.size(), graph.edge_index.size(), ends,
        [&graph](std::size_t v, auto&& visit) {
            for (auto const& edge : graph.out_adjacency[v].edges)
                visit(static_cast<std::size_t>(edge.value.id), static_cast<std::size_t>(edge.target_id));
        },
        [&graph](std::size_t v, auto&& visit) {
            for (auto const& edge : graph.in_adjacency[v].edges)
                visit(static_cast<std::size_t>(edge.value.id), static_cast<std::size_t>(edge.target_id));
        },
        deadline, edges, vertices);
}

/// Resource-0 consumption of an edge value (0 when it has none).
template <class EV> int resource0Consumption(EV const& value)
{
    if constexpr (requires { value.consumption.size(); })
        return value.consumption.size() == 0 ? 0 : static_cast<int>(value.consumption[0]);
    else
        return static_cast<int>(value.consumption[0]);
}
}  // namespace zerbin::pricing_detail
