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
/// ever cheaper paths. The vertices are joined in blocks of spliceTasks consecutive vertices, one
/// task per vertex of a block (run on the pool with multithreading, else one after another); every
/// task of a block starts from the running cut-off after the blocks before it and lowers a cut-off
/// of its own with the paths it finds. A task's cut-off at a vertex is never below the one-by-one
/// cut-off there, so it keeps every path the one-by-one join would keep, and the merge in vertex
/// order with the running cut-off drops the others; after each block the running cut-off is what
/// the one-by-one join has there, so later blocks prune as it does. Neither the paths nor their
/// order, nor the work counted, depend on the number of threads or their timing. Only the paths the
/// merge keeps are spelt out as edge lists.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::splice()
{
    // Only the vertices a walk can pass hold labels: the join visits those, in id order.
    std::size_t const n = onRoute_.size();
    flattenForward();
    found_.resize(forwardStorage.size());
    for (auto& found : found_)
        found.clear();
    std::int64_t cut = bestCost.load(std::memory_order_relaxed);
    std::size_t const tasks = std::min<std::size_t>(n, spliceTasks);
    // A budget of the call: the tasks share what the searches left of it.
    std::optional<std::uint64_t> share;
    if (workBudget_)
        share = (*workBudget_ - std::min(*workBudget_, lastWork_)) / std::max<std::size_t>(tasks, 1);
    std::vector<SpliceScope> scopes;
    scopes.reserve(tasks);
    for (std::size_t t = 0; t < tasks; ++t)
    {
        scopes.push_back(SpliceScope{cut, WorkMeter(graphSupport.limits, &memory_, 0)});
        scopes.back().meter.setBudget(share);
    }
    bool const parallel = multiThreading && !pool.isWorkerThread() && tasks > 1;
    auto& paths = graphSupport.paths;
    for (std::size_t first = 0; first < n; first += tasks)
    {
        // The meters count work, but on a long path a block holds little of it beside the cost of
        // handing it to the pool: the deadline is read every few blocks as well (a small join still
        // completes, as a small search does).
        if (first != 0 && first % (tasks * spliceBlocksPerDeadlineRead) == 0 && graphSupport.limits != nullptr
            && graphSupport.limits->deadlinePassed())
            throw DeadlineReached();
        std::size_t const inBlock = std::min(tasks, n - first);
        for (std::size_t t = 0; t < inBlock; ++t)
            scopes[t].cut = cut;
        auto const run = [this, first, &scopes](std::size_t t) {
            spliceVertex(onRoute_[first + t], scopes[t]);
            scopes[t].meter.flush();
        };
        if (parallel && inBlock > 1)
            concurrency::forEachOnPool(pool, inBlock, run);
        else
            for (std::size_t t = 0; t < inBlock; ++t)
                run(t);
        for (std::size_t i = first; i < first + inBlock; ++i)
            for (auto const& path : found_[slotOf(onRoute_[i])])
            {
                if (path.cost >= cut)
                    continue;
                cut = path.cost;
                std::vector<unsigned int> edges;
                if (path.backward == nullptr)
                {
                    edges.reserve(pricing_detail::chainLength(path.forward));
                    pricing_detail::appendForwardChain(path.forward, edges);
                }
                else
                    edges = pricing_detail::joinedPath(*path.forward, path.edge, *path.backward);
                paths.push_back(PricingPath{path.cost - targetDual, targetIdIndex_, std::move(edges)});
            }
    }
    lowerTo(bestCost, cut);
    for (auto const& scope : scopes)
        lastWork_ += scope.meter.total();
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::keepPath(
    unsigned a, SpliceScope& scope, FoundPath const& path, std::size_t numEdges)
{
    if (numEdges == 0 || path.cost >= scope.cut)
        return;  // an empty path is no column
    auto const unscaled = [this, &path]() -> std::optional<double> {
        auto sum = pricing_detail::unscaledTargetDual(graphSupport, 0);
        if (!sum)
            return std::nullopt;
        *sum = -*sum;
        sum = pricing_detail::addUnscaledChain(graph, path.forward, sum);
        if (path.backward == nullptr || !sum)
            return sum;
        auto const joining = pricing_detail::unscaledReducedCost(graph, path.edge);
        if (!joining)
            return std::nullopt;
        *sum += *joining;
        return pricing_detail::addUnscaledChain(graph, path.backward, sum);
    };
    if (!pricing_detail::acceptsPath(path.cost - targetDual, numEdges, unscaled, graphSupport))
        return;
    scope.cut = path.cost;
    // A chain of ever cheaper paths round a cycle can hold far more memory than the labels.
    scope.meter.memory(static_cast<std::int64_t>(sizeof(PricingPath) + numEdges * sizeof(unsigned int)));
    found_[slotOf(a)].push_back(path);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::spliceVertex(
    unsigned a, SpliceScope& scope)
{
    if (a == sink())
    {
        auto const& store = forwardStorage[slotOf(a)];
        for (auto it = store.buckets.cbegin(), end = store.buckets.cend(); it != end; ++it)
        {
            scope.meter.work();
            Label const& label = *it;
            if (label.cost >= scope.cut)
                continue;
            keepPath(a, scope, FoundPath{label.cost, &label, nullptr, 0}, pricing_detail::chainLength(&label));
        }
    }
    spliceEdges(a, scope);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::spliceEdges(
    unsigned a, SpliceScope& scope)
{
    auto const& backward = backwardStorage[slotOf(a)];
    if (backward.size() == 0)
        return;
    for (auto const& edge : graph.in_adjacency[a].edges)
    {
        unsigned const m = edge.target_id;
        std::uint32_t const slotM = slotOf(m);
        auto const& forward = forwardStorage[slotM];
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
        auto const& flat = forwardFlat_[slotM];
        auto const& prefixMin = forwardPrefixMin_[slotM];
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
                keepPath(a, scope, FoundPath{total, &lf, &lb, value.id},
                         pricing_detail::chainLength(&lf) + 1 + pricing_detail::chainLength(&lb));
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
