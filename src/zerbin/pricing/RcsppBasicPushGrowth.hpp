#pragma once

// How resources grow along the label-setting pricer's graph (RcsppBasicPush.hpp): edges on which
// resource 0 can shrink, and cycles along which no bounded resource grows, which the searches watch.

#include "pricing/RcsppBasicPush.hpp"
#include "pricing/Reachability.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin
{
namespace pricing_detail
{
/// True when the weighted graph (per vertex: (head, weight) pairs) has a cycle of negative total
/// weight: Bellman-Ford by passes from all vertices at once; a vertex queued in more than n + 1
/// passes lies behind a negative cycle.
inline bool hasNegativeCycle(std::vector<std::vector<std::pair<unsigned, std::int64_t>>> const& adjacency)
{
    std::size_t const n = adjacency.size();
    std::vector<std::int64_t> dist(n, 0);
    std::vector<std::size_t> passes(n, 0);
    std::vector<char> queued(n, 1);
    std::deque<unsigned> queue;
    for (std::size_t v = 0; v < n; ++v)
        queue.push_back(static_cast<unsigned>(v));
    while (!queue.empty())
    {
        unsigned const v = queue.front();
        queue.pop_front();
        queued[v] = 0;
        for (auto const& [w, weight] : adjacency[v])
        {
            std::int64_t const candidate = dist[v] + weight;
            if (candidate < dist[w])
            {
                dist[w] = candidate;
                if (!queued[w])
                {
                    if (++passes[w] > n + 1)
                        return true;
                    queued[w] = 1;
                    queue.push_back(w);
                }
            }
        }
    }
    return false;
}
}  // namespace pricing_detail

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::analyseGrowth()
{
    std::vector<bool> const boundedRes = rules_detail::boundedResources(hardRules);
    std::size_t const n = graph.out_adjacency.size();
    bool anyNegative = false;
    monotone_ = true;
    stallingEdge_.clear();
    cycles_.setBounded(boundedRes);
    cycles_.reset();
    std::vector<std::vector<std::pair<unsigned, std::int64_t>>> growth0(n);
    std::vector<std::vector<unsigned>> stalling(n);
    std::vector<std::vector<unsigned>> stallingIds(n);
    for (std::size_t v = 0; v < n; ++v)
    {
        if (!usable_[v])
            continue;
        auto const& vals = graph.out_adjacency[v].value;
        for (auto const& edge : graph.out_adjacency[v].edges)
        {
            if (!usable_[edge.target_id] || graphSupport.cutAtEnds(static_cast<unsigned>(v), edge.target_id))
                continue;
            bool grows = false;
            std::int64_t g0 = 0;
            rules_detail::growthAll(updateRules, vals, edge.value, [&](std::size_t resource, std::int64_t g) {
                if (g < 0)
                    anyNegative = true;
                if (resource == 0)
                    g0 = g;
                if (g > 0 && resource < boundedRes.size() && boundedRes[resource])
                    grows = true;
            });
            if (g0 < 0)
                monotone_ = false;
            if (!grows)
            {
                stalling[v].push_back(edge.target_id);
                stallingIds[v].push_back(static_cast<unsigned>(edge.value.id));
            }
            growth0[v].emplace_back(edge.target_id, g0);
        }
    }
    if (anyNegative)
    {
        // With weights (n+1) * growth - 1, exactly the cycles along which resource 0 does not
        // grow in total have negative weight.
        auto const scale = static_cast<std::int64_t>(n) + 1;
        for (auto& list : growth0)
            for (auto& [w, g] : list)
                g = g * scale - 1;
        if (pricing_detail::hasNegativeCycle(growth0))
            throw std::domain_error("Label setting cannot price this graph: resource 0 does not grow along one "
                                    "of its cycles, so labels could become cheaper forever");
        return;
    }
    // Kahn's algorithm on the stalling edges: the vertices left over lie on or behind a cycle.
    std::vector<std::size_t> indegree(n, 0);
    for (std::size_t v = 0; v < n; ++v)
        for (unsigned w : stalling[v])
            ++indegree[w];
    std::vector<unsigned> ready;
    for (std::size_t v = 0; v < n; ++v)
        if (indegree[v] == 0)
            ready.push_back(static_cast<unsigned>(v));
    while (!ready.empty())
    {
        unsigned const v = ready.back();
        ready.pop_back();
        for (unsigned w : stalling[v])
            if (--indegree[w] == 0)
                ready.push_back(w);
    }
    // Only usable vertices, all on some source-to-sink walk, have stalling edges.
    for (std::size_t v = 0; v < n; ++v)
        if (indegree[v] > 0)
            for (std::size_t i = 0; i < stalling[v].size(); ++i)
                if (indegree[stalling[v][i]] > 0)
                {
                    if (stallingEdge_.size() <= stallingIds[v][i])
                        stallingEdge_.resize(graph.edge_index.size(), 0);
                    stallingEdge_[stallingIds[v][i]] = 1;
                }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
std::vector<char> RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::onRoutes() const
{
    std::size_t const n = graph.out_adjacency.size();
    std::vector<char> onBoth(n, 0);
    if (!usable_[source()] || !usable_[sink()])
        return onBoth;
    // The searches never take an edge into the source or out of the sink.
    auto const takes = [this](unsigned tail, unsigned head, auto const&) {
        return usable_[head] && usable_[tail] && !graphSupport.cutAtEnds(tail, head);
    };
    auto const fromSource = pricing_detail::reachable(graph, source(), true, takes);
    auto const toSink = pricing_detail::reachable(graph, sink(), false, takes);
    for (std::size_t v = 0; v < n; ++v)
        onBoth[v] = static_cast<char>(fromSource[v] && toSink[v]);
    return onBoth;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
bool RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::paysAtUsualUnit(
    std::vector<unsigned> const& cycle) const
{
    // At the usual factor or a coarser one the labels' costs are those sums already.
    if (graph.pricingFactor <= GraphInterface::scaleFactor)
        return true;
    std::int64_t sum = 0;
    for (unsigned const id : cycle)
    {
        auto const value = pricing_detail::unscaledReducedCost(graph, id);
        if (!value)
            return true;
        sum += GraphSupportInterface::scale(*value, GraphInterface::scaleFactor);
    }
    return sum < 0;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
template <Direction D>
bool RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::closesHarmlessCycle(
    Label const& stored, Label const& next)
{
    // Along a chain the values only move one way (up forward, down backward), so the labels with
    // next's values form its last links, and no vertex repeats among them before next (a repeat is
    // caught when it is made).
    Label const* ancestor = nullptr;
    for (Label const* link = &stored; link != nullptr && cycles_.same(link->resources, next.resources);
         link = link->parent)
        if (link->vertex == next.vertex)
        {
            ancestor = link;
            break;
        }
    if (ancestor == nullptr || next.cost >= ancestor->cost)
        return false;  // no cycle, or one that does not pay: dominance deals with it
    if (graphSupport.cyclesNeverPay)
        return true;  // it pays only through branching rows, and an optimum does without it
    std::vector<unsigned> cycle{static_cast<unsigned>(next.edge)};
    for (Label const* link = &stored; link != ancestor; link = link->parent)
        cycle.push_back(static_cast<unsigned>(link->edge));
    // Forward chains run against the walk; backward ones along it.
    if constexpr (D == Direction::Forward)
        std::reverse(cycle.begin(), cycle.end());
    if (!paysAtUsualUnit(cycle))
        return true;  // it saves less than the usual unit can tell, as a label of equal cost would
    if (cycles_.unbounded(std::move(cycle)))
        throw std::domain_error("Pricing is unbounded: a cycle of negative reduced cost consumes no resource");
    return true;
}
}  // namespace zerbin
