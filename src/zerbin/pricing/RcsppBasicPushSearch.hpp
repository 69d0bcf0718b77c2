#pragma once

// The two searches of the label-setting pricer (RcsppBasicPush.hpp): labels taken from a heap in
// resource-0 order, stored unless dominated, and extended over the edges of their vertex.

#include "pricing/RcsppBasicPush.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace zerbin
{
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
template <Direction D, bool Tracking>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::search(WorkMeter& meter)
{
    static_assert(!Tracking || D == Direction::Forward, "only forward labels track excluded walks");
    constexpr bool forward = D == Direction::Forward;
    SearchState state{forward ? forwardStorage : backwardStorage, forward ? forwardLabels : backwardLabels,
                      forward ? forwardQueued : backwardQueued,
                      forward ? graphSupport.forwardCompletion : graphSupport.backwardCompletion, split,
                      sink()};
    seed<D, Tracking>(state);
    HeapOrder<D> const order;
    // Work is reported once per label taken from the heap.
    while (!state.heap.empty())
    {
        meter.report(state.units, state.kept);
        state.units = 1;
        state.kept = 0;
        std::pop_heap(state.heap.begin(), state.heap.end(), order);
        Label* const label = state.heap.back().label;
        state.heap.pop_back();
        int node = ExcludedWalks::free;
        if (Label const* const stored = settle<Tracking>(state, *label, node))
            extendFrom<D, Tracking>(state, *stored, node);
    }
    meter.report(state.units, state.kept);
    meter.flush();
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
template <Direction D, bool Tracking>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::seed(SearchState& state)
{
    unsigned const start = D == Direction::Forward ? source() : sink();
    Label initial;
    initial.vertex = start;
    if constexpr (Label::isDynamic)
        initial.resources.assign(numResources, 0);
    initialAll(hardRules, D, initial.resources, graph.out_adjacency[start].value);
    auto& list = state.lists[slotOf(start)];
    list.push_back(std::move(initial));
    Label& first = list.back();
    if constexpr (Tracking)
        if (excluded_->root() != ExcludedWalks::free)
            tracked_.emplace(&first, excluded_->root());
    state.heap.push_back({first.resources[0], first.cost, &first});
}

/// A free label may dominate a tracked one (no completion of the free one is excluded), never the
/// reverse: a tracked label lacks the completions that make an excluded walk. So a tracked label
/// (node: its trie node, found here) stays out of the store, and its queued copy, whose address
/// never changes, is the parent of its extensions.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
template <bool Tracking>
inline Label const* RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::settle(SearchState& state, Label& label, int& node)
{
    unsigned const v = label.vertex;
    if (label.cost + state.completionAt(v) >= labelBound.load(std::memory_order_relaxed))
        return nullptr;
    if constexpr (Tracking)
        if (auto const it = tracked_.find(&label); it != tracked_.end())
            node = it->second;
    Store& store = state.stores[slotOf(v)];
    state.units += store.size() / WorkMeter::storedLabelsPerUnit;
    auto const [position, fresh] = store.dominate(label);
    if (!fresh)
        return nullptr;
    if (node != ExcludedWalks::free)
        return &label;
    auto const where = store.insert(position, std::move(label));
    return &store.buckets.at(where.row, where.slot);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
template <Direction D, bool Tracking>
inline void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::extendFrom(SearchState& state, Label const& stored, int node)
{
    constexpr bool forward = D == Direction::Forward;
    unsigned const v = stored.vertex;
    auto const& lists = forward ? graph.out_adjacency : graph.in_adjacency;
    auto const& valsV = graph.out_adjacency[v].value;
    for (auto const& edge : lists[v].edges)
    {
        unsigned const w = edge.target_id;
        if (!usable_[w] || (forward ? graphSupport.cutAtEnds(v, w) : graphSupport.cutAtEnds(w, v)))
            continue;
        ++state.units;
        extendOver<D, Tracking>(state, stored, node, valsV, w, edge.value);
    }
}

/// The new label is queued unless it is cut off, crosses the split, breaks a hard rule, costs beyond
/// the pricing integers' range (GraphSupportInterface::maxLabelCost), is dominated by a label queued
/// at w, closes a harmless cycle, or (tracking) completes an excluded walk.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
template <Direction D, bool Tracking, class VertexValues, class EdgeValue>
inline void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::extendOver(SearchState& state, Label const& stored, int node,
                                              VertexValues const& valsV, unsigned w, EdgeValue const& value)
{
    constexpr bool forward = D == Direction::Forward;
    if (value.reducedCost + stored.cost + state.completionAt(w) - 1 >= labelBound.load(std::memory_order_relaxed))
        return;
    if (!forwardOnly_)
    {
        std::int64_t const c0 = pricing_detail::resource0Consumption(value);
        if constexpr (forward)
        {
            if (stored.resources[0] + c0 >= state.splitValue)
                return;
        }
        else if (stored.resources[0] - c0 < state.splitValue)
            return;
    }
    else if constexpr (!forward)
        return;  // the forward search covers the whole graph
    auto const& valsW = graph.out_adjacency[w].value;
    if (!passesHard(D, stored.resources, valsV, valsW, value))
        return;

    // Built in a scratch label whose resource vector is reused, so that a dominated extension
    // allocates nothing.
    Label& next = state.scratch;
    next.parent = &stored;
    next.cost = stored.cost + value.reducedCost;
    if (GraphSupportInterface::outOfRange(next.cost)) [[unlikely]]
    {
        graphSupport.noteCostsOutOfRange();
        return;
    }
    next.vertex = w;
    next.edge = value.id;
    if constexpr (Label::isDynamic)
        next.resources.assign(numResources, 0);
    else
        next.resources.fill(0);
    updateAll(updateRules, D, stored.resources, next.resources, valsV, valsW, value);

    unsigned const snk = state.sink;
    int childNode = ExcludedWalks::free;
    if constexpr (Tracking)
    {
        childNode = excluded_->child(node, value.id);
        // No walk goes on from the sink: a tracked walk there is excluded or free.
        if (w == snk && excluded_->ends(childNode))
            return;
        if (w == snk)
            childNode = ExcludedWalks::free;
    }
    std::uint32_t const slotW = slotOf(w);
    Store& queuedStore = state.queuedStores[slotW];
    state.units += queuedStore.size() / WorkMeter::storedLabelsPerUnit;
    auto const [queuedAt, fresh] = queuedStore.dominate(next);
    if (!fresh)
        return;
    if (!stallingEdge_.empty() && stallingEdge_[value.id] && closesHarmlessCycle<D>(stored, next))
        return;
    if (childNode == ExcludedWalks::free)
        queuedStore.insertKeys(queuedAt, next);
    if constexpr (forward)
        if (w == snk)
            lowerTo(labelBound, next.cost);
    ++state.units;
    ++state.kept;
    state.lists[slotW].push_back(next);
    Label& queued = state.lists[slotW].back();
    if constexpr (Tracking)
        if (childNode != ExcludedWalks::free)
            tracked_.emplace(&queued, childNode);
    state.heap.push_back({queued.resources[0], queued.cost, &queued});
    std::push_heap(state.heap.begin(), state.heap.end(), HeapOrder<D>{});
}
}  // namespace zerbin
