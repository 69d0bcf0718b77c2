#pragma once

// Set-up of the bucket pricer (Rcspp.hpp): bucket steps, label stores, the bucket grid and the
// dependency counters of its task schedule (bucket graphs after Sadykov, Uchoa & Pessoa 2021).

#include "pricing/Rcspp.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>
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
    if (policy_.steps.size() == n)
        for (std::size_t v = 0; v < n; ++v)
            steps_[v] = std::max(1, policy_.steps[v]);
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
    // The per-vertex stores and arrays live as long as the pricer, a few hundred bytes per vertex
    // before any label: on a long graph they outweigh the labels, so they count against the label
    // memory budget as the labels do, reserved before they are allocated. Counted: the two stores,
    // the vertex's step, grid key, usable flag, grid offset, bucket count and last forward bucket,
    // and the graph support's step sizes, windows and completion bounds.
    constexpr std::size_t bytesPerVertex = 2 * sizeof(Store) + sizeof(int) + sizeof(GridKey) + sizeof(char) +
                                           2 * sizeof(std::size_t) + sizeof(std::int64_t) + 5 * sizeof(int) +
                                           4 * sizeof(std::int64_t);
    structure_.returnAll();
    structure_.add(static_cast<std::int64_t>(n * bytesPerVertex));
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
/// copied from that count while neither the grid nor the set of existing edges changes. The count
/// is work of the call (the meter asks the deadline and a probe's budget); a count cut short leaves
/// none behind, and the next call counts afresh.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::prepareDependencies(
    WorkMeter& meter)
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
    dependenciesBuilt_ = false;
    stalled_ = false;
    initializeDependencies(meter);
    edgeSnapshot_.resize(m);
    for (std::size_t e = 0; e < m; ++e)
        edgeSnapshot_[e] = graph.is_existing_edges[e] ? 1 : 0;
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

/// The buckets of `to` that the buckets of `from` land in over an edge, in direction kind (forward:
/// the edge from -> to; backward: to -> from), each once: the buckets for which getOptStep is
/// engaged, as the grid slots of `to`. Landings never fall as the bucket of `from` rises, so they
/// form a run of buckets of `to`; when `from` has buckets no wider than those of `to`, consecutive
/// buckets land at most one bucket apart and the run has no gaps: it is one range, found in
/// constant time. Otherwise each bucket of `from` is asked. Calls add(first slot, last slot) per
/// range and returns the buckets of `from` it asked.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
template <class Add>
std::uint64_t Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::forEachLanding(
    TaskType kind, unsigned from, unsigned to, EdgeValue const& edge, Add const& add) const
{
    std::int64_t const c = consumption0(edge);
    std::int64_t const h = step(from);
    std::int64_t const lo = lower(from);
    std::int64_t const count = static_cast<std::int64_t>(numBuckets_[from]);
    // The buckets of from whose labels can land in to at all: [first, last].
    std::int64_t first = 0;
    std::int64_t last = count - 1;
    if (kind == TaskType::Forward)
    {
        std::int64_t const room = static_cast<std::int64_t>(upper(to)) - c - lo;  // highest b - lo that lands
        if (room < 0)
            return 0;
        last = std::min(last, room / h);
    }
    else
    {
        std::int64_t const need = static_cast<std::int64_t>(lower(to)) + c;  // least top value that lands
        if (upper(from) < need)
            return 0;
        // The bucket's highest value is min(upper(from), b + h - 1).
        std::int64_t const below = need - (h - 1) - lo;
        first = below <= 0 ? 0 : std::min(last, (below + h - 1) / h);
    }
    auto const landing = [&](std::int64_t k) {
        std::int64_t const b = lo + k * h;
        return kind == TaskType::Forward ? bucketOf(to, b + c)
                                         : bucketOf(to, std::min<std::int64_t>(upper(from), b + h - 1) - c);
    };
    if (h <= step(to))
    {
        add(slotOf(to, landing(first)), slotOf(to, landing(last)));
        return 1;
    }
    for (std::int64_t k = first; k <= last; ++k)
        if (auto const J = getOptStep(kind, lo + k * h, from, to, edge))
            add(slotOf(to, *J), slotOf(to, *J));
    return static_cast<std::uint64_t>(last - first + 1);
}

/// Counts the dependencies of every task (see Rcspp.hpp): a forward task waits for the forward
/// tasks of the predecessor buckets that land in it and for the previous bucket of its own vertex;
/// a backward task for the backward tasks of the successor buckets that land in it and for the next
/// higher bucket of its own vertex; a splice task once per predecessor bucket landing in it, once
/// for the previous bucket of its vertex and once for the backward task of its bucket. Counts are
/// added over ranges of slots (difference arrays), so an edge costs a constant wherever its head's
/// buckets are no narrower than its tail's, rather than one step per bucket. The meter counts one
/// unit per vertex, edge and bucket asked, and so ends the count at the deadline.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::initializeDependencies(
    WorkMeter& meter)
{
    unsigned const s = source();
    unsigned const t = sink();
    std::size_t const n = graph.num_vertices();
    std::size_t const total = offsets_[n];
    // Differences: slot k of a counter is the sum of entries 0..k.
    std::vector<int> forward(total + 1, 0);
    std::vector<int> backward(total + 1, 0);
    std::vector<int> splice(total + 1, 0);
    auto const addRange = [](std::vector<int>& diff, std::size_t first, std::size_t last) {
        ++diff[first];
        --diff[last + 1];
    };
    for (unsigned i = 0; i < n; ++i)
    {
        if (!usable_[i])
            continue;
        meter.work();
        std::size_t const first = offsets_[i];
        std::size_t const count = numBuckets_[i];
        for (auto const& edge : graph.out_adjacency[i].edges)
        {
            unsigned const u = edge.target_id;
            if (!edgeUsable(i, u, edge.value))
                continue;
            meter.work(forEachLanding(TaskType::Forward, i, u, edge.value, [&](std::size_t a, std::size_t b) {
                addRange(forward, a, b);
                addRange(splice, a, b);
            }));
        }
        for (auto const& edge : graph.in_adjacency[i].edges)
        {
            unsigned const u = edge.target_id;
            if (u == s || !edgeUsable(u, i, edge.value))
                continue;
            meter.work(forEachLanding(TaskType::Backward, i, u, edge.value,
                                      [&](std::size_t a, std::size_t b) { addRange(backward, a, b); }));
        }
        if (i == s)
            continue;  // no backward labels at the source, and its forward buckets are not chained
        addRange(splice, first, first + count - 1);  // the backward task of the same bucket
        if (count > 1)
        {
            // The previous bucket of the same vertex, forward (and for splicing) ...
            addRange(forward, first + 1, first + count - 1);
            addRange(splice, first + 1, first + count - 1);
            // ... and the next higher one, backward (not at the sink, whose buckets all start).
            if (i != t)
                addRange(backward, first, first + count - 2);
        }
    }
    meter.work(total);
    int f = 0;
    int b = 0;
    int j = 0;
    for (std::size_t k = 0; k < total; ++k)
    {
        forwardCounters_[k] = f += forward[k];
        backwardCounters_[k] = b += backward[k];
        spliceCounters_[k] = j += splice[k];
    }
}
}  // namespace zerbin
