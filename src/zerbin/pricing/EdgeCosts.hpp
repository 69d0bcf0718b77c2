#pragma once

#include "model/GraphSourceTargets.hpp"
#include "model/PathIncidence.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerbin::pricing_detail
{
/// The factor of a pricing call whose largest edge reduced cost has magnitude `largest`: scaleFactor
/// where that fits the pricing integers, else the largest power of two at which it does. A factor
/// below minPricingFactor (or a value that is not finite) is refused with std::domain_error naming
/// the value, since a unit in the user's terms would be rounded away.
[[nodiscard]] inline double pricingFactorFor(double largest)
{
    double const usual = GraphInterface::scaleFactor;
    if (!std::isfinite(largest))
        (void)GraphSupportInterface::scale(largest, usual);
    if (largest * usual <= GraphSupportInterface::maxScaledMagnitude)
        return usual;
    double const factor = std::ldexp(1.0, std::ilogb(GraphSupportInterface::maxScaledMagnitude / largest));
    if (factor < GraphSupportInterface::minPricingFactor)
        (void)GraphSupportInterface::scale(largest, GraphSupportInterface::minPricingFactor);
    return factor;
}

/// Writes the scaled reduced cost of every edge of a graph container into both adjacency copies.
/// The dual an edge pays is that of model::chargedDual: the dual of the vertex it charges
/// (model::chargedVertex: its tail, as a path pays the duals of the vertices it leaves) plus its
/// own, by the rule that gives the master's coefficients. The vertex duals are laid out once per
/// call in an array by vertex, so that an edge costs an index rather than a hash lookup. The
/// out-records are computed first; each in-record copies the value of its edge's out-record. The
/// graph notes whether any reduced cost is negative, and a container that keeps them gets each
/// edge's reduced cost before rounding as well (for the acceptance of long paths).
///
/// The values are scaled at scaleFactor; only where one of them passes the pricing integers' range
/// there (duals of 1e10 and more) is the call's factor chosen from the largest of them
/// (pricingFactorFor) and the edges written again, so that an ordinary call costs one pass. The
/// factor is left in the container's pricingFactor, for the target duals and the acceptance of
/// paths of the same call.
template <class G>
void writeReducedCosts(G& graph, model::VertexDuals const& vertexDuals, model::EdgeDuals const& edgeDuals,
                       bool costFree)
{
    std::size_t const n = graph.out_adjacency.size();
    std::vector<double> vertexDual(n, 0.0);
    for (auto const& [vertex, dual] : vertexDuals)
        if (static_cast<std::size_t>(vertex) < n)
            vertexDual[static_cast<std::size_t>(vertex)] = dual;
    constexpr bool keepsUnscaled = requires { graph.unscaledReducedCosts; };
    if constexpr (keepsUnscaled)
        graph.unscaledReducedCosts.assign(graph.edge_index.size(), 0.0);
    auto const reducedOf = [&](std::size_t u, auto const& edge) {
        auto const charged = static_cast<std::size_t>(
            model::chargedVertex(static_cast<model::VertexId>(u), static_cast<model::VertexId>(edge.target_id)));
        double dual = charged < n ? vertexDual[charged] : 0.0;
        if (!edgeDuals.empty())
            if (auto const it = edgeDuals.find(static_cast<model::EdgeId>(edge.value.id)); it != edgeDuals.end())
                dual += it->second;
        return costFree ? -dual : edge.value.cost - dual;
    };
    // Writes every out-record at `factor`; false (with the records half written) at the first value
    // out of range there, and then `largest` holds the largest magnitude of all of them.
    double largest = 0.0;
    bool negative = false;
    auto const write = [&](double factor) {
        bool fits = true;
        negative = false;
        for (std::size_t u = 0; u < n; ++u)
            for (auto& edge : graph.out_adjacency[u].edges)
            {
                double const reduced = reducedOf(u, edge);
                double const scaled = reduced * factor;
                if (!fits || !std::isfinite(scaled) || std::fabs(scaled) > GraphSupportInterface::maxScaledMagnitude)
                {
                    fits = false;
                    largest = std::isfinite(reduced) ? std::max(largest, std::fabs(reduced)) : reduced;
                    if (!std::isfinite(largest))
                        return false;
                    continue;
                }
                largest = std::max(largest, std::fabs(reduced));
                edge.value.reducedCost = GraphSupportInterface::scale(reduced, factor);
                negative = negative || edge.value.reducedCost < 0;
                if constexpr (keepsUnscaled)
                    if (edge.value.id < graph.unscaledReducedCosts.size())
                        graph.unscaledReducedCosts[edge.value.id] = reduced;
            }
        return fits;
    };
    double factor = GraphInterface::scaleFactor;
    if (!write(factor))
    {
        factor = pricingFactorFor(largest);
        largest = 0.0;
        if (!write(factor))
            (void)GraphSupportInterface::scale(largest, factor);  // refuses: never fits by construction
    }
    for (auto& vertex : graph.in_adjacency)
        for (auto& edge : vertex.edges)
            edge.value.reducedCost = graph.edge_index[edge.value.id]->value.reducedCost;
    graph.negativeReducedCosts = negative;
    graph.pricingFactor = factor;
}

/// Marks in `edges` (by edge id) every edge that some walk of a graph model from its source to one
/// of its targets may take, and in `vertices` the tail of each: the only vertices whose terms such a
/// walk is charged (model::chargedVertex). Both vectors are resized to the container and only ever
/// set, so that the items of several graph models on one container add up. An edge qualifies when
/// the source reaches its tail and its head reaches a target, with no walk entering the source
/// (unless the source is a target) nor leaving the target of a graph model that has only that one;
/// with `throughEnds` walks may do both. No resource is looked at: the marks may hold more than
/// the walks use, never less.
template <class G>
void markWalkItems(G const& graph, model::GraphSourceTargets const& ends, bool throughEnds, std::vector<char>& edges,
                   std::vector<char>& vertices)
{
    std::size_t const n = graph.out_adjacency.size();
    edges.resize(std::max(edges.size(), graph.edge_index.size()), 0);
    vertices.resize(std::max(vertices.size(), n), 0);
    auto const source = static_cast<std::size_t>(ends.source);
    if (source >= n || ends.targets.empty())
        return;
    bool sourceIsTarget = false;
    for (auto const t : ends.targets)
        sourceIsTarget = sourceIsTarget || static_cast<std::size_t>(t) == source;
    bool const mayEnterSource = throughEnds || sourceIsTarget;
    std::size_t const closedTarget =
        !throughEnds && ends.targets.size() == 1 && !sourceIsTarget ? static_cast<std::size_t>(ends.targets[0]) : n;
    auto const mayTake = [&](std::size_t tail, std::size_t head) {
        return (head != source || mayEnterSource) && tail != closedTarget;
    };
    auto const reach = [&](std::vector<std::size_t> work, bool forward) {
        std::vector<char> seen(n, 0);
        for (auto const v : work)
            seen[v] = 1;
        while (!work.empty())
        {
            std::size_t const v = work.back();
            work.pop_back();
            auto const& list = forward ? graph.out_adjacency[v].edges : graph.in_adjacency[v].edges;
            for (auto const& edge : list)
            {
                auto const w = static_cast<std::size_t>(edge.target_id);
                if (w < n && !seen[w] && (forward ? mayTake(v, w) : mayTake(w, v)))
                {
                    seen[w] = 1;
                    work.push_back(w);
                }
            }
        }
        return seen;
    };
    std::vector<std::size_t> targets;
    for (auto const t : ends.targets)
        if (static_cast<std::size_t>(t) < n)
            targets.push_back(static_cast<std::size_t>(t));
    auto const fromSource = reach({source}, true);
    auto const toTarget = reach(std::move(targets), false);
    for (std::size_t u = 0; u < n; ++u)
    {
        if (!fromSource[u])
            continue;
        for (auto const& edge : graph.out_adjacency[u].edges)
        {
            auto const v = static_cast<std::size_t>(edge.target_id);
            if (v < n && toTarget[v] && mayTake(u, v) && edge.value.id < edges.size())
            {
                edges[edge.value.id] = 1;
                vertices[u] = 1;
            }
        }
    }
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
