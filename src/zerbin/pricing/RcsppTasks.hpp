#pragma once

// The work of the bucket pricer's tasks (Rcspp.hpp): extending the labels of one bucket forward or
// backward and joining the two searches (bidirectional labelling as in Righini & Salani 2006).

#include "pricing/Rcspp.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace zerbin
{
// ============================================================================ the tasks' work

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::createInitialLabels()
{
    unsigned const s = source();
    unsigned const t = sink();
    {
        std::int64_t const step0 = step(s);
        for (std::int64_t b = lower(s); b <= upper(s); b += step0)
        {
            // Counts as finished: committed first, in bucket order.
            window_.push_back(Slot{Task{s, static_cast<int>(b), TaskType::Forward}, committedCut_});
            window_.back().done = true;
            claims_[slotOf(s, b)] = ClaimedForward;
            Label label;
            label.vertex = s;
            initialAll(hardRules, Direction::Forward, label.resources, values(s));
            label.resources[0] = static_cast<int>(b);
            Store& store = forwardStores[s];
            noteForwardCost(s, label.resources[0], label.cost);
            if (auto [position, fresh] = store.dominate(label); fresh)
                store.insert(position, std::move(label));
        }
    }
    {
        std::int64_t const step0 = step(t);
        for (std::int64_t f = topBucket(t); f >= lower(t); f -= step0)
        {
            window_.push_back(Slot{Task{t, static_cast<int>(f), TaskType::Backward}, committedCut_});
            window_.back().done = true;
            claims_[slotOf(t, f)] = ClaimedBackward;
            Label label;
            label.vertex = t;
            initialAll(hardRules, Direction::Backward, label.resources, values(t));
            label.resources[0] = static_cast<int>(std::min<std::int64_t>(label.resources[0], f + step0 - 1));
            Store& store = backwardStores[t];
            if (auto [position, fresh] = store.dominate(label); fresh)
                store.insert(position, std::move(label));
        }
    }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::extend(
    Direction direction, unsigned vertex, int value, WorkMeter& meter)
{
    if (direction == Direction::Forward)
        extendIn<Direction::Forward>(vertex, value, meter);
    else
        extendIn<Direction::Backward>(vertex, value, meter);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
template <Direction D> void
Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::extendIn(unsigned v, int value,
                                                                                                WorkMeter& meter)
{
    constexpr bool forward = D == Direction::Forward;
    std::vector<Label> batch;
    std::int64_t const x = value;
    // Forward, a label that lands beyond the window of v fails its window rule: the scan stops there
    // as it does at the end of the bucket. Whether such a label is visible yet depends on timing
    // (nothing that can reach v waits for it), so reading it would make the work counted differ.
    std::int64_t const end = std::min<std::int64_t>(x + step(v), static_cast<std::int64_t>(upper(v)) + 1);
    VertexValue const& valsV = values(v);
    std::int64_t const completion = forward ? support.forwardCompletion[v] : support.backwardCompletion[v];
    auto const& lists = forward ? graph.in_adjacency[v].edges : graph.out_adjacency[v].edges;
    auto& stores = forward ? forwardStores : backwardStores;
    auto& resumes = forward ? forwardResume : backwardResume;

    for (auto const& edge : lists)
    {
        unsigned const other = edge.target_id;
        EdgeValue const& ev = edge.value;
        if (forward ? !edgeUsable(other, v, ev) : !edgeUsable(v, other, ev))
            continue;
        Store const& from = stores[other];
        auto const& container = from.buckets;
        std::uint32_t const rows = container.rowCount();
        std::int64_t const c = consumption0(ev);
        VertexValue const& valsOther = values(other);
        Resume& position = resumes[ev.id];

        std::uint32_t row;
        std::uint32_t slot = 0;
        if (position.engaged)
        {
            row = position.row;
            slot = position.slot + 1;
            if (slot >= container.rowSize(row))
            {
                row = container.nextRow(row);
                slot = 0;
            }
        }
        else
            row = container.firstNonEmptyFrom(0);

        bool stop = false;
        while (!stop && row < rows)
        {
            auto* box = container.findRow(row);
            if (box == nullptr)
                break;
            std::shared_lock lock(box->lock);
            auto const& labels = box->labels;
            for (std::size_t size = labels.size(); slot < size; ++slot)
            {
                Label const& L = labels[slot];
                std::int64_t const r0 = L.resources[0];
                if (forward ? r0 + c >= end : r0 - c < x)
                {
                    stop = true;  // lands beyond this bucket: the next task of v starts here
                    break;
                }
                position = Resume{row, slot, true};
                // Counted only past the landing test: whether the label that ends the scan is read
                // depends on whether another task has published its row yet.
                meter.work();
                // Against the cut-off the call started with: one that other tasks lower meanwhile
                // would make the labels kept depend on their timing.
                if (L.cost + ev.reducedCost + completion >= callCut_)
                    continue;
                if (!passesAll(hardRules, D, L.resources, valsOther, valsV, ev))
                    continue;
                Label next;
                next.parent = &L;
                next.cost = L.cost + ev.reducedCost;
                if (GraphSupportInterface::outOfRange(next.cost)) [[unlikely]]
                {
                    support.noteCostsOutOfRange();
                    continue;
                }
                next.vertex = v;
                next.edge = ev.id;
                updateAll(updateRules, D, L.resources, next.resources, valsOther, valsV, ev);
                batch.push_back(std::move(next));
            }
            if (!stop)
            {
                row = container.nextRow(row);
                slot = 0;
            }
        }
    }
    insertBatch<D>(stores[v], batch, meter);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
template <Direction D> void
Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::insertBatch(
    Store& store, std::vector<Label>& batch, WorkMeter& meter)
{
    if (batch.empty())
        return;
    if constexpr (D == Direction::Forward)
    {
        std::sort(batch.begin(), batch.end(), [](Label const& a, Label const& b) { return a < b; });
        // The rows' least costs, published before their labels, never above a label a splice sees.
        for (Label const& label : batch)
            noteForwardCost(label.vertex, label.resources[0], label.cost);
    }
    else
        std::sort(batch.begin(), batch.end(), typename Label::BackwardCompare{});
    // Normally the whole batch falls into one row; each row is written under its own exclusive lock.
    std::size_t i = 0;
    while (i < batch.size())
    {
        std::uint32_t const row = store.rowOf(batch[i].resources[0]);
        std::unique_lock lock(store.buckets.rowLock(row));
        for (; i < batch.size() && store.rowOf(batch[i].resources[0]) == row; ++i)
        {
            meter.dominanceTest(store.size());
            if (auto [position, fresh] = store.dominate(batch[i]); fresh)
            {
                meter.label();
                store.insert(position, std::move(batch[i]));
            }
        }
    }
}

/// Joins the backward labels of bucket b of a with the forward labels of a's in-neighbours across
/// the edge between them. Pruning as in label setting: backward labels stand in decreasing resource-0
/// order and forward rows in increasing order, so a pair whose forward label cannot reach the
/// backward one ends a loop; a backward label is skipped when even the cheapest forward label it can
/// meet (a running minimum over the rows in range) cannot beat the cut-off, and a row when its
/// cheapest label cannot. The cut-off is the task's own: the committed one when the task became
/// ready, lowered by the paths this task accepts; the commit merges the paths in task order.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::splice(unsigned a, int b, Slot& task,
                                                                                              WorkMeter& meter)
{
    std::int64_t const last = lastForwardBucket[a].load(std::memory_order_relaxed);
    // Forward labels landing below h were extended into a's forward store by a's forward tasks.
    std::int64_t const h = last == noBucket ? noBucket : last + step(a);
    Store const& backward = backwardStores[a];
    auto const* box = backward.buckets.findRow(backward.rowOf(b));
    if (box == nullptr || box->labels.empty())
        return;
    auto const& backLabels = box->labels;
    std::int64_t const uMax = backLabels.front().resources[0];
    std::int64_t leastBackward = GraphSupportInterface::maxCost;
    for (Label const& lb : backLabels)
        leastBackward = std::min<std::int64_t>(leastBackward, lb.cost);
    std::vector<std::pair<std::uint32_t, std::int64_t>> rowMins;  // (row, least cost up to it)
    for (auto const& edge : graph.in_adjacency[a].edges)
    {
        unsigned const v = edge.target_id;
        EdgeValue const& ev = edge.value;
        if (!edgeUsable(v, a, ev))
            continue;
        std::int64_t const w = consumption0(ev);
        if (w + upper(v) < h)
            continue;
        std::int64_t const H = std::max<std::int64_t>(h - w, lower(v));
        if (uMax - w < H)
            continue;
        Store const& forward = forwardStores[v];
        auto const& rows = forward.buckets;
        std::uint32_t const numRows = rows.rowCount();
        std::uint32_t const firstRow =
            forward.rowOf(static_cast<int>(bucketOf(v, std::min<std::int64_t>(H, upper(v)))));
        std::uint32_t const lastRow =
            forward.rowOf(static_cast<int>(bucketOf(v, std::min<std::int64_t>(upper(v), uMax - w))));
        // Running minimum over the non-empty rows this bucket's labels can reach.
        rowMins.clear();
        std::int64_t least = GraphSupportInterface::maxCost;
        std::size_t const base = offsets_[v];
        for (std::uint32_t row = rows.firstNonEmptyFrom(firstRow); row < numRows && row <= lastRow;
             row = rows.nextRow(row))
        {
            least = std::min(least, std::atomic_ref<std::int64_t>(rowMinCost_[base + row]).load(
                                        std::memory_order_relaxed));
            rowMins.emplace_back(row, least);
        }
        if (rowMins.empty() || least + leastBackward + ev.reducedCost >= task.startCut)
            continue;
        VertexValue const& valsV = values(v);
        std::size_t reach = rowMins.size();  // rows [0, reach) of rowMins can meet the current label
        for (Label const& lb : backLabels)
        {
            meter.work();
            std::int64_t const u = lb.resources[0];
            if (u - w < H)
                break;  // later backward labels stand lower still
            std::uint32_t const endRow =
                forward.rowOf(static_cast<int>(bucketOf(v, std::min<std::int64_t>(upper(v), u - w))));
            while (reach > 0 && rowMins[reach - 1].first > endRow)
                --reach;
            if (reach == 0)
                break;
            std::int64_t const joinCost = lb.cost + ev.reducedCost;
            if (rowMins[reach - 1].second + joinCost >= task.startCut)
                continue;
            for (std::size_t r = 0; r < reach; ++r)
            {
                std::uint32_t const row = rowMins[r].first;
                if (std::atomic_ref<std::int64_t>(rowMinCost_[base + row]).load(std::memory_order_relaxed) + joinCost >=
                    task.startCut)
                    continue;
                auto const* forwardRow = rows.findRow(row);
                bool past = false;
                for (Label const& lf : forwardRow->labels)
                {
                    std::int64_t const landing = static_cast<std::int64_t>(lf.resources[0]) + w;
                    if (landing > u)
                    {
                        past = true;
                        break;
                    }
                    if (landing < h)
                        continue;  // already extended into a's forward store
                    meter.work();
                    splice(lf, lb, valsV, ev, task, meter);
                }
                if (past)
                    break;
            }
        }
    }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::splice(
    Label const& lf, Label const& lb, VertexValue const& tailValues, EdgeValue const& edge, Slot& task,
    WorkMeter& meter)
{
    std::int64_t const cost = lb.cost + lf.cost + edge.reducedCost;
    if (cost >= task.startCut)
        return;
    if (!joinsAll(hardRules, lf.resources, lb.resources, tailValues, edge))
        return;
    storePath(cost, pricing_detail::joinedPath(lf, edge.id, lb), task, meter);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::noteForwardCost(
    unsigned v, int value, std::int64_t cost)
{
    std::atomic_ref<std::int64_t> least(rowMinCost_[offsets_[v] + forwardStores[v].rowOf(value)]);
    std::int64_t current = least.load(std::memory_order_relaxed);
    while (cost < current && !least.compare_exchange_weak(current, cost, std::memory_order_release))
    {
    }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::storePath(
    std::int64_t cost, std::vector<unsigned>&& edges, Slot& task, WorkMeter& meter)
{
    if (edges.empty())
        return;
    std::int64_t const reduced = cost - targetDual;
    if (!pricing_detail::acceptsPath(reduced, edges.size(), [this, &edges] {
            return pricing_detail::unscaledPathReducedCost(graph, support, edges, 0);
        }, support))
        return;
    // The task's own cut-off falls with every path it keeps, so its list is ever cheaper.
    task.startCut = cost;
    meter.memory(static_cast<std::int64_t>(sizeof(PricingPath) + edges.size() * sizeof(unsigned)));
    task.found.push_back(PricingPath{reduced, targetIdIndex_, std::move(edges)});
}
}  // namespace zerbin
