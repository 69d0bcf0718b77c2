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
/// What the choice of a pricing call's factor reads of the call's values.
struct CallValues
{
    /// Largest magnitude of the call's edge reduced costs.
    double largestEdge = 0.0;
    /// Largest magnitude of the target duals the call will scale (GraphSupportInterface::
    /// expectTargetDuals).
    double largestTarget = 0.0;
    /// Every one of these values times scaleFactor is a whole number (GraphSupportInterface::
    /// wholeAtUsual).
    bool wholeAtUsual = true;
    /// Vertex and edge records of the container.
    std::size_t records = 0;
    /// The container left the finer factor's range once (GraphInterface::usualUnitOnly).
    bool usualOnly = false;
};

/// The largest power of two at or below x (x at least 1 and finite).
[[nodiscard]] inline double powerOfTwoBelow(double x) { return std::ldexp(1.0, std::ilogb(x)); }

/// The factor of a pricing call (GraphInterface::pricingFactor):
///  - where the largest edge reduced cost does not fit the pricing integers at scaleFactor, the
///    largest power of two at which it does; a factor below minPricingFactor (or a value that is not
///    finite) is refused with std::domain_error naming the value;
///  - scaleFactor where every value times it is a whole number (nothing is rounded by more than the
///    doubles' own error), or where the container left the finer factor's range once;
///  - else the largest power of two, up to maxPricingFactor, at which a walk of twice the container's
///    records (at least minWalkEdgesInRange edges) at the largest edge reduced cost stays within
///    maxLabelCost and the largest target dual within half of maxScaledTargetDual, but never less
///    than scaleFactor. A search compares sums of rounded edges: a path's sum may be off by half a
///    unit per edge, so at a millionth a path of 29 edges of 0.00100051 (each rounded up by 4.9e-7)
///    outweighs a skip of them that costs 1.3e-5 more.
[[nodiscard]] inline double pricingFactorFor(CallValues const& values)
{
    double const usual = GraphInterface::scaleFactor;
    double const largest = values.largestEdge;
    if (!std::isfinite(largest))
        (void)GraphSupportInterface::scale(largest, usual);
    if (largest * usual > GraphSupportInterface::maxScaledMagnitude)
    {
        double const factor = powerOfTwoBelow(GraphSupportInterface::maxScaledMagnitude / largest);
        if (factor < GraphSupportInterface::minPricingFactor)
            (void)GraphSupportInterface::scale(largest, GraphSupportInterface::minPricingFactor);
        return factor;
    }
    if (values.wholeAtUsual || values.usualOnly)
        return usual;
    double const walkEdges =
        std::max(GraphSupportInterface::minWalkEdgesInRange, 2.0 * static_cast<double>(values.records));
    double bound = GraphSupportInterface::maxPricingFactor;
    if (largest > 0.0)
        bound = std::min(bound, static_cast<double>(GraphSupportInterface::maxLabelCost) / walkEdges / largest);
    if (values.largestTarget > 0.0)
        bound = std::min(bound, GraphSupportInterface::maxScaledTargetDual / 2.0 / values.largestTarget);
    if (!(bound > usual))
        return usual;
    return std::max(usual, powerOfTwoBelow(bound));
}

/// Writes the scaled reduced cost of every edge of a graph container into both adjacency copies.
/// The dual an edge pays is that of model::chargedDual: the dual of the vertex it charges
/// (model::chargedVertex: its tail, as a path pays the duals of the vertices it leaves) plus its
/// own, by the rule that gives the master's coefficients. The vertex duals are laid out once per
/// call in an array by vertex, so that an edge costs an index rather than a hash lookup.
///
/// A first pass computes every reduced cost (kept by edge id where the container keeps them, for
/// the acceptance of paths and the judging of cycles), the largest magnitude and whether each is a
/// whole number of millionths; the call's factor is chosen from these and the expected target duals
/// of `support` (pricingFactorFor) and left in the container's pricingFactor, for the target duals
/// and the acceptance of paths of the same call; a second pass writes the out-records at that
/// factor, and each in-record copies its edge's out-record. The graph notes whether any reduced
/// cost is negative.
template <class G>
void writeReducedCosts(G& graph, model::VertexDuals const& vertexDuals, model::EdgeDuals const& edgeDuals,
                       bool costFree, GraphSupportInterface const* support = nullptr)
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
    double const usual = GraphInterface::scaleFactor;
    CallValues values;
    values.records = n + graph.edge_index.size();
    values.usualOnly = graph.usualUnitOnly.load(std::memory_order_relaxed);
    if (support != nullptr)
    {
        values.largestTarget = support->largestExpectedTargetDual;
        values.wholeAtUsual = support->expectedTargetDualsWhole;
    }
    for (std::size_t u = 0; u < n; ++u)
        for (auto const& edge : graph.out_adjacency[u].edges)
        {
            double const reduced = reducedOf(u, edge);
            if (!std::isfinite(reduced))
                (void)GraphSupportInterface::scale(reduced, usual);  // refuses
            values.largestEdge = std::max(values.largestEdge, std::fabs(reduced));
            values.wholeAtUsual = values.wholeAtUsual && GraphSupportInterface::wholeAtUsual(reduced);
            if constexpr (keepsUnscaled)
                if (edge.value.id < graph.unscaledReducedCosts.size())
                    graph.unscaledReducedCosts[edge.value.id] = reduced;
        }
    double const factor = pricingFactorFor(values);
    bool negative = false;
    for (std::size_t u = 0; u < n; ++u)
        for (auto& edge : graph.out_adjacency[u].edges)
        {
            double reduced = 0.0;
            if constexpr (keepsUnscaled)
                reduced = edge.value.id < graph.unscaledReducedCosts.size()
                              ? graph.unscaledReducedCosts[edge.value.id]
                              : reducedOf(u, edge);
            else
                reduced = reducedOf(u, edge);
            edge.value.reducedCost = GraphSupportInterface::scale(reduced, factor);
            negative = negative || edge.value.reducedCost < 0;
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
