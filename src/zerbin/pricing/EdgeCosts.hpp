#pragma once

#include "model/GraphSourceTargets.hpp"
#include "model/PathIncidence.hpp"
#include "model/WalkItems.hpp"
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

/// The items of a graph container that walks with these ends may use (model::markWalkItems), read
/// from the container's adjacency copies (each in-record names the edge's tail).
template <class G>
bool markWalkItems(G const& graph, std::vector<model::WalkItemEnds> const& ends, Deadline const* deadline,
                   std::vector<char>& edges, std::vector<char>& vertices, model::WalkMarks marks)
{
    return model::markWalkItems(
        graph.out_adjacency.size(), graph.edge_index.size(), ends,
        [&graph](std::size_t v, auto&& visit) {
            for (auto const& edge : graph.out_adjacency[v].edges)
                visit(static_cast<std::size_t>(edge.value.id), static_cast<std::size_t>(edge.target_id));
        },
        [&graph](std::size_t v, auto&& visit) {
            for (auto const& edge : graph.in_adjacency[v].edges)
                visit(static_cast<std::size_t>(edge.value.id), static_cast<std::size_t>(edge.target_id));
        },
        deadline, edges, vertices, marks);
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
