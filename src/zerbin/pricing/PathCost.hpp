#pragma once

// What the pricers share about a path once it is found: the edge lists of label chains and joins
// (labelling pricers), a path's cost (every pricer) and its scaled reduced cost.

#include "graph/GraphInterface.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zerbin::pricing_detail
{
/// Most scaled units (1e-6 each at the usual factor) of margin that a path needs below zero to be
/// accepted where its reduced cost is known only as a sum of rounded edges.
inline constexpr std::size_t maxAcceptanceMargin = 32;

/// The scaled reduced cost below which a found path of numEdges edges is accepted where only the
/// rounded sum is known: one unit of margin per edge, since each edge's scaled reduced cost is
/// rounded on its own, but never more than maxAcceptanceMargin units.
[[nodiscard]] constexpr std::int64_t pathAcceptanceThreshold(std::size_t numEdges) noexcept
{
    return -static_cast<std::int64_t>(std::min(numEdges, maxAcceptanceMargin));
}

/// The factor of the units in which acceptance margins are counted, for a call priced at `factor`:
/// the call's own where it is coarser than the usual one, else the usual one. A call priced finer
/// (its values have digits below a millionth) keeps the usual margin of a millionth per unit, the
/// margin by which the master takes a new column (tolerance::zero).
[[nodiscard]] inline double marginFactor(double factor) noexcept
{
    return std::min(factor, static_cast<double>(GraphInterface::scaleFactor));
}

/// The least margin, in scaled units, that column generation narrows a support's acceptance margin
/// to: below it a path's unrounded sum is no more exact than the margin.
inline constexpr double leastAcceptanceMargin = 1e-3;

/// How far the paths that pricing's margin leaves out may lower a node's LP optimum, per graph
/// model, where the node's bound is taken from it: the LP library's own precision
/// (tolerance::lpFeasibility). Beyond it, they are priced with the margin narrowed first.
inline constexpr double boundReach = 1e-7;

/// Whether a found path is accepted, by the one rule of every pricer. `reduced` is the path's scaled
/// reduced cost, scaled at the support's factor (the call's pricingFactor); `unscaled()` gives its
/// reduced cost in the user's units, summed from the edges' unrounded values, or nothing when the
/// graph keeps none. Margins count units of marginFactor (a millionth at the usual factor and at
/// finer ones). That sum decides wherever it is known: the path is accepted when it lies below
/// zero by the support's acceptanceMargin (GraphSupportInterface::exactAcceptanceMargin unless
/// column generation narrows it), whatever its length; a path below zero within the margin is noted
/// on the support (noteWithinMargin), as what pricing left out. Without the sum, the rounded one
/// decides by pathAcceptanceThreshold.
template <class Unscaled>
[[nodiscard]] bool acceptsPath(std::int64_t reduced, std::size_t numEdges, Unscaled const& unscaled,
                               GraphSupportInterface& support)
{
    std::optional<double> const value = unscaled();
    double const unitsPerMargin = support.factor() / marginFactor(support.factor());
    if (!value)
        return static_cast<double>(reduced)
               < static_cast<double>(pathAcceptanceThreshold(numEdges)) * unitsPerMargin;
    if (*value * marginFactor(support.factor()) < -support.acceptanceMargin)
        return true;
    if (*value < 0.0)
        support.noteWithinMargin(*value);
    return false;
}

/// The unrounded reduced cost of an edge, or nothing when the graph keeps none for it.
template <class Graph> [[nodiscard]] std::optional<double> unscaledReducedCost(Graph const& graph, unsigned int id)
{
    if constexpr (requires { graph.unscaledReducedCosts; })
    {
        if (graph.unscaledReducedCosts.size() == graph.edge_index.size() && id < graph.unscaledReducedCosts.size())
            return graph.unscaledReducedCosts[id];
    }
    return std::nullopt;
}

/// The unscaled dual of a target of the current call, or nothing when the support holds none.
[[nodiscard]] inline std::optional<double> unscaledTargetDual(GraphSupportInterface const& support,
                                                              std::size_t targetIndex)
{
    if (targetIndex < support.targetDuals.size())
        return support.targetDuals[targetIndex];
    return std::nullopt;
}

/// A path's reduced cost in the user's units: the unrounded reduced costs of its edges minus the
/// target's unscaled dual; nothing when the graph or the support lacks one of them.
template <class Graph>
[[nodiscard]] std::optional<double> unscaledPathReducedCost(Graph const& graph, GraphSupportInterface const& support,
                                                            std::vector<unsigned int> const& edges,
                                                            std::size_t targetIndex)
{
    auto const dual = unscaledTargetDual(support, targetIndex);
    if (!dual)
        return std::nullopt;
    double sum = -*dual;
    for (unsigned int id : edges)
    {
        auto const value = unscaledReducedCost(graph, id);
        if (!value)
            return std::nullopt;
        sum += *value;
    }
    return sum;
}

/// The same over the edges of a label's chain back to its initial label, added to `sum`.
template <class Graph, class Label>
[[nodiscard]] std::optional<double> addUnscaledChain(Graph const& graph, Label const* label, std::optional<double> sum)
{
    for (; sum && label != nullptr && label->parent != nullptr; label = label->parent)
    {
        auto const value = unscaledReducedCost(graph, label->edge);
        if (!value)
            return std::nullopt;
        *sum += *value;
    }
    return sum;
}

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
