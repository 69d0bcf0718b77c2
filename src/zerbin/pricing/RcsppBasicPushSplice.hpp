#pragma once

// The label-setting pricer's join (RcsppBasicPush.hpp): forward and backward labels joined across
// every edge, pruned by resource order and running cost minima (Righini & Salani 2006).

#include "pricing/RcsppBasicPush.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zerbin
{
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::splice()
{
    std::size_t const n = graph.out_adjacency.size();
    flattenForward();
    if (multiThreading && !pool.isWorkerThread() && n > 0)
    {
        // Each vertex is spliced whole by one task; vertices are dealt out to a few tasks per
        // worker (strided, for balance) so that small graphs do not drown in task overhead.
        std::size_t const tasks = std::min<std::size_t>(n, 4 * std::max(1u, pool.numThreads()));
        concurrency::forEachOnPool(pool, tasks, [this, n, tasks](std::size_t t) {
            for (std::size_t v = t; v < n; v += tasks)
                spliceVertex(static_cast<unsigned>(v));
        });
        // Two tasks can find one path at two different edges; keep each path once.
        auto& paths = graphSupport.paths;
        std::sort(paths.begin(), paths.end(), [](PricingPath const& a, PricingPath const& b) {
            return a.reducedCost != b.reducedCost ? a.reducedCost < b.reducedCost : a.edges < b.edges;
        });
        paths.erase(std::unique(paths.begin(), paths.end(),
                                [](PricingPath const& a, PricingPath const& b) { return a.edges == b.edges; }),
                    paths.end());
    }
    else
        for (std::size_t v = 0; v < n; ++v)
            spliceVertex(static_cast<unsigned>(v));
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::spliceVertex(unsigned a)
{
    if (a == sink())
    {
        auto const& store = forwardStorage[a];
        for (auto it = store.buckets.cbegin(), end = store.buckets.cend(); it != end; ++it)
        {
            Label const& label = *it;
            if (label.cost >= bestCost.load(std::memory_order_relaxed))
                continue;
            std::vector<unsigned int> edges;
            edges.reserve(pricing_detail::chainLength(&label));
            pricing_detail::appendForwardChain(&label, edges);
            storeSolution(label.cost, std::move(edges));
        }
    }
    spliceEdges(a);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::spliceEdges(unsigned a)
{
    auto const& backward = backwardStorage[a];
    if (backward.size() == 0)
        return;
    for (auto const& edge : graph.in_adjacency[a].edges)
    {
        unsigned const m = edge.target_id;
        auto const& forward = forwardStorage[m];
        if (forward.size() == 0 || graphSupport.cutAtEnds(m, a))
            continue;
        auto const& value = edge.value;
        auto const& valsM = graph.out_adjacency[m].value;
        std::int64_t c = 0;
        std::int64_t lowM = std::numeric_limits<std::int64_t>::min();
        if (breaks_)
        {
            c = static_cast<std::int64_t>(value.consumption[owner_.consumptionIndex]);
            lowM = static_cast<std::int64_t>(valsM[owner_.lowerIndex]);
        }
        auto const& flat = forwardFlat_[m];
        auto const& prefixMin = forwardPrefixMin_[m];
        for (auto bIt = backward.buckets.cbegin(), bEnd = backward.buckets.cend(); bIt != bEnd; ++bIt)
        {
            Label const& lb = *bIt;
            if (breaks_ && lb.resources[0] < lowM + c)
                break;
            // Forward labels stand in increasing resource order: those that can reach lb form a
            // prefix. Skip the walk when even the cheapest of them cannot beat the cut-off.
            std::size_t end = flat.size();
            if (breaks_)
                end = static_cast<std::size_t>(
                    std::partition_point(flat.begin(), flat.end(),
                                         [&](FlatLabel const& f) { return f.r0 + c <= lb.resources[0]; }) -
                    flat.begin());
            if (end == 0)
                continue;
            std::int64_t const joinCost = value.reducedCost + lb.cost;
            if (prefixMin[end - 1] + joinCost >= bestCost.load(std::memory_order_relaxed))
                continue;
            for (std::size_t i = 0; i < end; ++i)
            {
                std::int64_t const total = flat[i].cost + joinCost;
                if (total >= bestCost.load(std::memory_order_relaxed))
                    continue;
                Label const& lf = *flat[i].label;
                if (!joinsAll(hardRules, lf.resources, lb.resources, valsM, value))
                    continue;
                storeSolution(total, pricing_detail::joinedPath(lf, value.id, lb));
            }
        }
    }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::flattenForward()
{
    std::size_t const n = forwardStorage.size();
    forwardFlat_.resize(n);
    forwardPrefixMin_.resize(n);
    for (std::size_t v = 0; v < n; ++v)
    {
        auto& flat = forwardFlat_[v];
        auto& prefixMin = forwardPrefixMin_[v];
        flat.clear();
        prefixMin.clear();
        auto const& store = forwardStorage[v];
        std::int64_t least = GraphSupportInterface::maxCost;
        for (auto it = store.buckets.cbegin(), end = store.buckets.cend(); it != end; ++it)
        {
            flat.push_back({it->resources[0], it->cost, &*it});
            least = std::min<std::int64_t>(least, it->cost);
            prefixMin.push_back(least);
        }
    }
}
}  // namespace zerbin
