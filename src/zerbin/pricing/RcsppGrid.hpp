#pragma once

// Set-up of the bucket pricer (Rcspp.hpp): bucket steps, label stores, the bucket grid and the
// dependency counters of its task schedule (bucket graphs after Sadykov, Uchoa & Pessoa 2021).

#include "pricing/Rcspp.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace zerbin
{
// ===================================================================================== set-up

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::initialize()
{
    if (initialized)
        return;
    if (sourceTargets.targets.size() != 1)
        throw std::logic_error("The bucket pricer prices exactly one target per graph model");
    std::size_t const n = graph.num_vertices();
    if (static_cast<std::size_t>(source()) >= n || static_cast<std::size_t>(sink()) >= n)
        throw std::logic_error("Source or target exceeds the number of vertices");
    for (std::size_t v = 0; v < n; ++v)
        for (auto const& edge : graph.out_adjacency[v].edges)
            if (edge.value.consumption.size() < 1)
                throw std::logic_error("The bucket pricer needs a resource-0 consumption on every edge");
    support.ensureCompletionArrays();

    // Bucket step: the least resource-0 consumption into the vertex (at least 1), so that a label
    // extended into a vertex always leaves the bucket of the label it came from behind whenever the
    // consumption allows it. A vertex without in-edges takes the least out-consumption.
    steps_.assign(n, 1);
    for (std::size_t v = 0; v < n; ++v)
    {
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        for (auto const& edge : graph.in_adjacency[v].edges)
            least = std::min<std::int64_t>(least, consumption0(edge.value));
        if (graph.in_adjacency[v].edges.empty())
            for (auto const& edge : graph.out_adjacency[v].edges)
                least = std::min<std::int64_t>(least, consumption0(edge.value));
        if (least != std::numeric_limits<std::int64_t>::max())
            steps_[v] = static_cast<int>(std::clamp<std::int64_t>(least, 1, std::numeric_limits<int>::max()));
        // A wide window in small steps would give millions of nearly empty buckets, each a task per
        // call: the step grows until the vertex has at most maxBucketsPerVertex buckets. Buckets wider
        // than a consumption may wait on each other; the schedule then stalls, which is detected, and
        // label setting answers the call exactly.
        std::int64_t const width = static_cast<std::int64_t>(upper(v)) - lower(v) + 1;
        if (width > 0)
        {
            std::int64_t const wide = (width + maxBucketsPerVertex - 1) / maxBucketsPerVertex;
            steps_[v] = static_cast<int>(std::clamp<std::int64_t>(std::max<std::int64_t>(steps_[v], wide), 1,
                                                                  std::numeric_limits<int>::max()));
        }
    }
    if (stepOverride_.size() == n)
        for (std::size_t v = 0; v < n; ++v)
            steps_[v] = std::max(1, stepOverride_[v]);
    // The support keeps the steps in use, for whoever reads the buckets of this graph model.
    support.stepSizes = steps_;
    support.stepSizesReady = true;
    if (lastForwardBucket.size() != n)
    {
        std::vector<std::atomic<std::int64_t>> fresh(n);
        lastForwardBucket.swap(fresh);
    }
    initializeLabelStorage();
    initialized = true;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::initializeLabelStorage()
{
    std::size_t const n = graph.num_vertices();
    forwardStores.clear();
    backwardStores.clear();
    forwardStores.reserve(n);
    backwardStores.reserve(n);
    for (unsigned v = 0; v < n; ++v)
    {
        int const lo = lower(v);
        int const up = std::max(lo, upper(v));
        // A window with more buckets than the schedule takes on gets its stores only if a later
        // window fits (the call goes to label setting until then).
        if (graph.is_existing_vertices[v] && Store::computeRowCount(lo, up, steps_[v]) <= maxGridBuckets)
        {
            forwardStores.emplace_back(lo, up, steps_[v], Direction::Forward, dominanceTypesForward);
            backwardStores.emplace_back(lo, up, steps_[v], Direction::Backward, dominanceTypesBackward);
        }
        else
        {
            forwardStores.emplace_back();
            backwardStores.emplace_back();
        }
    }
}

/// Per call: which vertices can be entered, and the slots of every bucket in the counter arrays.
/// The grid is rebuilt only when a vertex's window, step or usability changed since the last call;
/// otherwise only the per-call marks are cleared. False (nothing allocated) when the grid has more
/// buckets than the schedule takes on. Bucket counts are 64-bit: a window over the whole int range
/// in steps of 1 has 2^32 buckets.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
bool Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::initializeGrid()
{
    std::size_t const n = graph.num_vertices();
    usable_.assign(n, 0);
    bool same = gridBuilt_ && gridKey_.size() == n;
    for (unsigned v = 0; v < n; ++v)
    {
        usable_[v] = graph.is_existing_vertices[v] && lower(v) <= upper(v) &&
                     rules_detail::windowsOpenAll(hardRules, values(v));
        GridKey const key{usable_[v] != 0, lower(v), upper(v), steps_[v]};
        if (same && !(gridKey_[v] == key))
            same = false;
    }
    if (same)
    {
        std::fill(claims_.begin(), claims_.end(), Unclaimed);
        std::fill(spliced_.begin(), spliced_.end(), 0);
        std::fill(rowMinCost_.begin(), rowMinCost_.end(), GraphSupportInterface::maxCost);
        return true;
    }
    gridBuilt_ = false;
    dependenciesBuilt_ = false;
    gridKey_.resize(n);
    offsets_.assign(n + 1, 0);
    numBuckets_.assign(n, 0);
    std::uint64_t total = 0;
    for (unsigned v = 0; v < n; ++v)
    {
        gridKey_[v] = GridKey{usable_[v] != 0, lower(v), upper(v), steps_[v]};
        offsets_[v] = static_cast<std::size_t>(std::min<std::uint64_t>(total, maxGridBuckets + 1));
        if (usable_[v])
        {
            std::uint64_t const buckets = Store::computeRowCount(lower(v), upper(v), steps_[v]);
            numBuckets_[v] = static_cast<std::size_t>(std::min<std::uint64_t>(buckets, maxGridBuckets + 1));
            total += buckets;
        }
    }
    offsets_[n] = static_cast<std::size_t>(std::min<std::uint64_t>(total, maxGridBuckets + 1));
    if (total > maxGridBuckets)
        return false;
    for (unsigned v = 0; v < n; ++v)
    {
        // Rows must match the buckets; a vertex without stores, or whose window changed since the
        // stores were built, gets fresh stores.
        if (usable_[v] &&
            (forwardStores[v].lower != lower(v) || forwardStores[v].buckets.rowCount() != numBuckets_[v]))
        {
            forwardStores[v] = Store(lower(v), upper(v), steps_[v], Direction::Forward, dominanceTypesForward);
            backwardStores[v] = Store(lower(v), upper(v), steps_[v], Direction::Backward, dominanceTypesBackward);
        }
    }
    forwardCounters_.assign(total, 0);
    backwardCounters_.assign(total, 0);
    spliceCounters_.assign(total, 0);
    claims_.assign(total, Unclaimed);
    spliced_.assign(total, 0);
    rowMinCost_.assign(total, GraphSupportInterface::maxCost);
    gridBuilt_ = true;
    return true;
}

/// The dependency counters of this call: counted over the grid and the usable edges once, and
/// copied from that count while neither the grid nor the set of existing edges changes.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::prepareDependencies()
{
    std::size_t const m = graph.is_existing_edges.size();
    bool same = dependenciesBuilt_ && edgeSnapshot_.size() == m;
    for (std::size_t e = 0; same && e < m; ++e)
        same = (edgeSnapshot_[e] != 0) == graph.is_existing_edges[e];
    if (same)
    {
        forwardCounters_ = forwardInitial_;
        backwardCounters_ = backwardInitial_;
        spliceCounters_ = spliceInitial_;
        return;
    }
    stalled_ = false;
    edgeSnapshot_.resize(m);
    for (std::size_t e = 0; e < m; ++e)
        edgeSnapshot_[e] = graph.is_existing_edges[e] ? 1 : 0;
    std::fill(forwardCounters_.begin(), forwardCounters_.end(), 0);
    std::fill(backwardCounters_.begin(), backwardCounters_.end(), 0);
    std::fill(spliceCounters_.begin(), spliceCounters_.end(), 0);
    initializeDependencies();
    forwardInitial_ = forwardCounters_;
    backwardInitial_ = backwardCounters_;
    spliceInitial_ = spliceCounters_;
    dependenciesBuilt_ = true;
}

/// Whether some usable edge enters the source or leaves the sink.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
bool Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::revisitsEnds() const
{
    unsigned const s = source();
    unsigned const t = sink();
    for (auto const& edge : graph.in_adjacency[s].edges)
        if (edgeUsable(edge.target_id, s, edge.value))
            return true;
    for (auto const& edge : graph.out_adjacency[t].edges)
        if (edgeUsable(t, edge.target_id, edge.value))
            return true;
    return false;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::initializeNextIndex()
{
    std::size_t m = graph.edge_index.size();
    for (auto const& vertex : graph.out_adjacency)
        for (auto const& edge : vertex.edges)
            m = std::max<std::size_t>(m, std::size_t{edge.value.id} + 1);
    forwardResume.assign(m, Resume{});
    backwardResume.assign(m, Resume{});
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
std::optional<std::int64_t>
Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::getOptStep(
    TaskType kind, std::int64_t a, unsigned from, unsigned to, EdgeValue const& edge) const
{
    std::int64_t const c = consumption0(edge);
    std::int64_t const h = step(from);
    std::int64_t const lo = lower(to);
    std::int64_t const up = upper(to);
    if (kind == TaskType::Forward)
    {
        if (up < a + c)
            return std::nullopt;
        std::int64_t const l = bucketOf(to, a + c);
        if (upper(from) < a + h)
            return l;  // a is the last bucket of from
        if (a + h - 1 + c >= up)
            return l;  // the next bucket of from cannot reach to
        if (bucketOf(to, a + h + c) == l)
            return std::nullopt;
        return l;
    }
    std::int64_t const g = std::min<std::int64_t>(upper(from), a + h - 1);  // highest value of the bucket
    if (g - c < lo)
        return std::nullopt;
    std::int64_t const l = bucketOf(to, g - c);
    if (a <= lower(from) || a - c <= lo)
        return l;  // last bucket backward, or the next one cannot reach to
    if (bucketOf(to, a - c - 1) == l)
        return std::nullopt;
    return l;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
int& Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::counter(Task const& task)
{
    std::size_t const slot = slotOf(task.vertex, task.value);
    switch (task.kind)
    {
    case TaskType::Forward: return forwardCounters_[slot];
    case TaskType::Backward: return backwardCounters_[slot];
    default: return spliceCounters_[slot];
    }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::count(
    TaskType kind, unsigned vertex, std::int64_t value)
{
    ++counter(Task{vertex, static_cast<int>(value), kind});
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::initializeDependencies()
{
    unsigned const s = source();
    unsigned const t = sink();
    std::size_t const n = graph.num_vertices();
    for (unsigned i = 0; i < n; ++i)
    {
        if (!usable_[i])
            continue;
        std::int64_t const si = step(i);
        std::int64_t const lo = lower(i);
        for (std::size_t k = 0; k < numBuckets_[i]; ++k)
        {
            std::int64_t const b = lo + static_cast<std::int64_t>(k) * si;
            for (auto const& edge : graph.out_adjacency[i].edges)
            {
                unsigned const u = edge.target_id;
                if (!edgeUsable(i, u, edge.value))
                    continue;
                if (auto J = getOptStep(TaskType::Forward, b, i, u, edge.value))
                {
                    count(TaskType::Forward, u, *J);
                    count(TaskType::Splice, u, *J);
                }
            }
            if (k + 1 < numBuckets_[i] && i != s)
            {
                count(TaskType::Forward, i, b + si);
                count(TaskType::Splice, i, b + si);
            }
            for (auto const& edge : graph.in_adjacency[i].edges)
            {
                unsigned const u = edge.target_id;
                if (!edgeUsable(u, i, edge.value))
                    continue;
                if (auto J = getOptStep(TaskType::Backward, b, i, u, edge.value); J && u != s)
                    count(TaskType::Backward, u, *J);
            }
            if (i != s)
            {
                if (k >= 1 && i != t)
                    count(TaskType::Backward, i, b - si);
                count(TaskType::Splice, i, b);
            }
        }
    }
}
}  // namespace zerbin
