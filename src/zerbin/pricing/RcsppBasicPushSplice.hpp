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
/// Joining in vertex order, one vertex after another, with one running cut-off, stores a chain of
/// ever cheaper paths. The vertices are dealt out to a fixed number of tasks (strided, for balance;
/// run on the pool with multithreading, else one after another), each with a cut-off of its own that
/// starts from the call's cut-off: a task's cut-off at a vertex is never below the one-by-one
/// cut-off there, so it keeps every path the one-by-one join would keep, and the merge in vertex
/// order with the running cut-off drops the others. Neither the paths nor their order, nor the work
/// counted, depend on the number of threads or their timing.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::splice()
{
    std::size_t const n = graph.out_adjacency.size();
    flattenForward();
    found_.resize(n);
    for (auto& found : found_)
        found.clear();
    std::int64_t const cutAtStart = bestCost.load(std::memory_order_relaxed);
    std::size_t const tasks = std::min<std::size_t>(n, spliceTasks);
    // A budget of the call: the tasks share what the searches left of it.
    std::optional<std::uint64_t> share;
    if (workBudget_)
        share = (*workBudget_ - std::min(*workBudget_, lastWork_)) / std::max<std::size_t>(tasks, 1);
    std::vector<SpliceScope> scopes;
    scopes.reserve(tasks);
    for (std::size_t t = 0; t < tasks; ++t)
    {
        scopes.push_back(SpliceScope{cutAtStart, WorkMeter(graphSupport.limits, &memory_, 0)});
        scopes.back().meter.setBudget(share);
    }
    auto const run = [this, n, tasks, &scopes](std::size_t t) {
        for (std::size_t v = t; v < n; v += tasks)
            spliceVertex(static_cast<unsigned>(v), scopes[t]);
        scopes[t].meter.flush();
    };
    if (multiThreading && !pool.isWorkerThread() && tasks > 1)
        concurrency::forEachOnPool(pool, tasks, run);
    else
        for (std::size_t t = 0; t < tasks; ++t)
            run(t);

    std::int64_t cut = cutAtStart;
    auto& paths = graphSupport.paths;
    for (auto& found : found_)
        for (auto& path : found)
        {
            std::int64_t const cost = path.reducedCost + targetDual;
            if (cost >= cut)
                continue;
            cut = cost;
            paths.push_back(std::move(path));
        }
    lowerTo(bestCost, cut);
    for (auto const& scope : scopes)
        lastWork_ += scope.meter.total();
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::keepPath(
    unsigned a, SpliceScope& scope, std::int64_t cost, std::vector<unsigned int>&& edges)
{
    if (edges.empty())
        return;  // an empty path is no column
    std::int64_t const reduced = cost - targetDual;
    if (reduced >= -static_cast<std::int64_t>(edges.size()) || cost >= scope.cut)
        return;
    scope.cut = cost;
    // A chain of ever cheaper paths round a cycle can hold far more memory than the labels.
    scope.meter.memory(static_cast<std::int64_t>(sizeof(PricingPath) + edges.size() * sizeof(unsigned int)));
    found_[a].push_back(PricingPath{reduced, targetIdIndex_, std::move(edges)});
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::spliceVertex(
    unsigned a, SpliceScope& scope)
{
    if (a == sink())
    {
        auto const& store = forwardStorage[a];
        for (auto it = store.buckets.cbegin(), end = store.buckets.cend(); it != end; ++it)
        {
            scope.meter.work();
            Label const& label = *it;
            if (label.cost >= scope.cut)
                continue;
            std::vector<unsigned int> edges;
            edges.reserve(pricing_detail::chainLength(&label));
            pricing_detail::appendForwardChain(&label, edges);
            keepPath(a, scope, label.cost, std::move(edges));
        }
    }
    spliceEdges(a, scope);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::spliceEdges(
    unsigned a, SpliceScope& scope)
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
            scope.meter.work();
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
            if (prefixMin[end - 1] + joinCost >= scope.cut)
                continue;
            scope.meter.work(end);  // the pairs of this backward label, counted at once
            for (std::size_t i = 0; i < end; ++i)
            {
                std::int64_t const total = flat[i].cost + joinCost;
                if (total >= scope.cut)
                    continue;
                Label const& lf = *flat[i].label;
                if (!joinsAll(hardRules, lf.resources, lb.resources, valsM, value))
                    continue;
                keepPath(a, scope, total, pricing_detail::joinedPath(lf, value.id, lb));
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
