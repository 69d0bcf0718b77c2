#pragma once

// The pricing state of a graph model with resources: step sizes, completion bounds, and which edges
// its paths may use.

#include "model/WalkRule.hpp"
#include "pricing/EdgeCosts.hpp"
#include "pricing/TypedGraphSupport.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zerbin
{
/// Graph support of a labelling instance type over graph container G: besides the common pricing
/// state it keeps the per-vertex step sizes of the label buckets and the per-vertex arrays that the
/// graph preprocessor sizes and fills (earliest and latest resource-0 values, completion bounds,
/// reserved arrays). Vertex windows are read from the out-adjacency copy of the vertex values.
template <class G> class GraphSupport : public TypedGraphSupport<G>
{
public:
    using TypedGraphSupport<G>::graph;
    using TypedGraphSupport<G>::sourceTargets;
    using TypedGraphSupport<G>::minCost;

    /// Resource value that stands for unbounded or unreached.
    static constexpr int maxValue = 0x3FFFFFFF;

    GraphSupport(Logger& logger, G& graph, model::GraphSourceTargets& sourceTargets)
        : TypedGraphSupport<G>(logger, graph, sourceTargets)
    {
    }

    /// stepSizes[v] := max(1, least resource-0 consumption of v's in-records, least of its
    /// out-records) (each minimum only over a non-empty list). stepSizes must already be sized.
    void calculateStepSize()
    {
        for (std::size_t v = 0; v < graph->out_adjacency.size() && v < stepSizes.size(); ++v)
        {
            int a = 1;
            auto const& in = graph->in_adjacency[v].edges;
            auto const& out = graph->out_adjacency[v].edges;
            if (!in.empty())
            {
                int least = std::numeric_limits<int>::max();
                for (auto const& edge : in)
                    least = std::min(least, pricing_detail::resource0Consumption(edge.value));
                a = std::max(1, least);
            }
            if (!out.empty())
            {
                int least = std::numeric_limits<int>::max();
                for (auto const& edge : out)
                    least = std::min(least, pricing_detail::resource0Consumption(edge.value));
                a = std::max(a, least);
            }
            stepSizes[v] = a;
        }
    }

    /// Step sizes once per graph support: what the first pricer initialisation does.
    void ensureStepSizes()
    {
        if (stepSizesReady)
            return;
        stepSizesReady = true;
        stepSizes.assign(graph->num_vertices(), 1);
        calculateStepSize();
    }

    /// The bucket of `value` at `vertex` on its resource-0 grid: the largest lower + k * step not
    /// above min(value, upper), or lower when that is not above lower, where [lower, upper] is the
    /// vertex's resource-0 window (its vertex values 0 and 1) and step its entry of stepSizes. The
    /// one place where the bucket pricer snaps a value to its grid.
    [[nodiscard]] int snapToStep(G const& g, unsigned vertex, std::int64_t value) const
    {
        auto const& window = g.out_adjacency[vertex].value;
        std::int64_t const lower = window[0];
        std::int64_t const end = std::min<std::int64_t>(value, window[1]);
        if (end <= lower)
            return static_cast<int>(lower);
        return static_cast<int>(end - (end - lower) % stepSizes[vertex]);
    }

    /// Gives the completion-bound arrays one entry per vertex record when preprocessing did not run
    /// (entries minCost: bounds that never cut).
    void ensureCompletionArrays()
    {
        std::size_t const n = graph->num_vertices();
        if (forwardCompletion.size() < n)
            forwardCompletion.resize(n, minCost);
        if (backwardCompletion.size() < n)
            backwardCompletion.resize(n, minCost);
    }

    /// True for an edge that no path of this graph model may use under the walk rule
    /// (model::WalkEnds::mayUse). The graph preprocessor removes such edges from a graph that one
    /// graph model owns; a graph that several subproblems share is not reduced, and this rule keeps
    /// its paths the same set that the reduction leaves. A support with walksThroughEnds set keeps
    /// every edge.
    [[nodiscard]] bool cutAtEnds(unsigned tail, unsigned head) const noexcept
    {
        if (walksThroughEnds || sourceTargets.targets.empty())
            return false;
        model::WalkEnds const ends{static_cast<unsigned>(sourceTargets.source),
                                   static_cast<unsigned>(sourceTargets.targets.front())};
        return !ends.mayUse(tail, head);
    }

    /// Paths may pass through the source and the target (graphs that are priced unreduced).
    bool walksThroughEnds = false;
    std::vector<int> stepSizes;
    std::vector<int> earliest;
    std::vector<int> latest;
    std::vector<std::int64_t> backwardCompletion;
    std::vector<std::int64_t> forwardCompletion;
    std::vector<std::int64_t> reservedCostA;
    std::vector<std::int64_t> reservedCostB;
    std::vector<int> reservedIntA;
    std::vector<int> reservedIntB;
    bool stepSizesReady = false;
    std::int32_t twoCycleMode = 0;

protected:
    [[nodiscard]] bool walksPassEnds() const noexcept override { return walksThroughEnds; }
};

}  // namespace zerbin
