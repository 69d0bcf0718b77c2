#pragma once

// The label-setting pricer's set-up and label memory (RcsppBasicPush.hpp): initialize() with its
// check of the rules' indices and the split of the two searches, and the emptying and freeing of
// the labels of a call.

#include "pricing/RcsppBasicPush.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zerbin
{
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::initialize()
{
    if (initialized)
        return;
    if (sourceTargets.targets.size() != 1)
        throw std::logic_error("The label-setting pricer prices exactly one target per graph model");
    std::size_t const n = graph.num_vertices();
    if (static_cast<std::size_t>(source()) >= n || static_cast<std::size_t>(sink()) >= n)
        throw std::logic_error("Source or target exceeds the number of vertices");
    validateRuleIndices();

    // What the pricer keeps lives as long as it does and counts against the label memory
    // budget as the labels do, reserved before it is allocated: a flag and a slot per vertex id,
    // and the label stores, lists and join lists of the vertices a walk can pass, a few hundred
    // bytes each. Many subproblems share one graph and each reaches a small part of it, so the
    // stores are kept for that part only.
    structure_.returnAll();
    structure_.add(static_cast<std::int64_t>(n * bytesPerVertexId()));
    graphSupport.ensureStepSizes();
    usable_.assign(n, 0);
    owner_ = rules_detail::resource0Owner(hardRules);
    for (std::size_t v = 0; v < n; ++v)
        usable_[v] = graph.is_existing_vertices[v]
                     && rules_detail::windowsOpenAll(hardRules, graph.out_adjacency[v].value);
    // A vertex off every source-to-sink walk is never entered: a search could otherwise run
    // forever around a cycle there that consumes nothing and that no walk can use.
    usable_ = onRoutes();
    onRoute_.clear();
    for (std::size_t v = 0; v < n; ++v)
        if (usable_[v])
            onRoute_.push_back(static_cast<unsigned>(v));
    std::size_t const k = onRoute_.size();
    try
    {
        structure_.add(static_cast<std::int64_t>((k + 1) * bytesPerVertexOnRoute()));
    }
    catch (...)
    {
        structure_.returnAll();
        throw;
    }
    // Every other vertex reads the last slot, whose stores and lists stay empty.
    slot_.assign(n, static_cast<std::uint32_t>(k));
    forwardLabels = std::vector<StableRow<Label>>(k + 1);
    backwardLabels = std::vector<StableRow<Label>>(k + 1);

    // Buckets serve the bucket pricer's task schedule; here a store is walked in the order its
    // labels arrive, which the heap already keeps sorted, so one row per store suffices and no
    // store allocates rows for a wide window.
    for (auto* stores : {&forwardStorage, &backwardStorage, &forwardQueued, &backwardQueued})
    {
        stores->clear();
        stores->reserve(k + 1);
    }
    for (std::size_t i = 0; i < k; ++i)
    {
        unsigned const v = onRoute_[i];
        slot_[v] = static_cast<std::uint32_t>(i);
        int const lo = windowLower(graph.out_adjacency[v].value);
        forwardStorage.emplace_back(lo, lo, 0, Direction::Forward, dominanceTypesForward);
        backwardStorage.emplace_back(lo, lo, 0, Direction::Backward, dominanceTypesBackward);
        forwardQueued.emplace_back(lo, lo, 0, Direction::Forward, dominanceTypesForward);
        backwardQueued.emplace_back(lo, lo, 0, Direction::Backward, dominanceTypesBackward);
    }
    for (auto* stores : {&forwardStorage, &backwardStorage, &forwardQueued, &backwardQueued})
        stores->emplace_back();
    analyseGrowth();
    setSplit();
    initialized = true;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::validateRuleIndices() const
{
    rules_detail::IndexNeeds needs;
    rules_detail::needsAll(needs, hardRules);
    rules_detail::needsAll(needs, updateRules);
    if (needs.resources > numResources)
        throw std::logic_error("Resource rule names a resource beyond the label's resources");
    for (std::size_t v = 0; v < graph.out_adjacency.size(); ++v)
    {
        if (!graph.is_existing_vertices[v])
            continue;
        if (graph.out_adjacency[v].value.size() < needs.vertexValues)
            throw std::logic_error("Resource rule index exceeds the vertex values of vertex " + std::to_string(v));
        for (auto const& edge : graph.out_adjacency[v].edges)
            if (edge.value.consumption.size() < needs.consumptions)
                throw std::logic_error("Resource rule index exceeds the consumptions of edge " +
                                       std::to_string(edge.value.id));
    }
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::setSplit()
{
    auto const& src = graph.out_adjacency[source()].value;
    auto const& snk = graph.out_adjacency[sink()].value;
    forwardOnly_ = !monotone_;
    switch (owner_.kind)
    {
    case Owner::Kind::WindowVE:
    case Owner::Kind::WindowVV: {
        std::int64_t const lo = src[owner_.lowerIndex];
        std::int64_t const hi = snk[owner_.upperIndex];
        split = static_cast<int>(lo + (hi - lo) / 2);
        break;
    }
    case Owner::Kind::BoundGV: split = static_cast<int>(static_cast<std::int64_t>(snk[owner_.upperIndex]) / 2); break;
    default: forwardOnly_ = true;
    }
    breaks_ = monotone_ && owner_.kind == Owner::Kind::WindowVE;
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::clearStores() noexcept
{
    for (auto* stores : {&forwardStorage, &backwardStorage})
        for (auto& store : *stores)
            store.clear();
    for (auto* stores : {&forwardQueued, &backwardQueued})
        for (auto& store : *stores)
            store.clear();
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::releaseLabels() noexcept
{
    // Cut short by the deadline, the labels stay (and stay charged) until the next call's
    // clear() or the pricer's end: no pass over the graph runs past the limit.
    if (handlingInterruption())
        return;
    // Out of memory the stores and lists free their rows too, else they keep them.
    bool const freeRows = label_memory::handlingExhaustion();
    for (auto* stores : {&forwardStorage, &backwardStorage, &forwardQueued, &backwardQueued})
        for (auto& store : *stores)
            freeRows ? store.release() : store.clear();
    for (auto* lists : {&forwardLabels, &backwardLabels})
        for (auto& labels : *lists)
            freeRows ? labels.release() : labels.clear();
    for (auto& found : found_)
        std::vector<FoundPath>().swap(found);
    tracked_.clear();
    memory_.release();
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
void RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::freeLabels() noexcept
{
    for (auto* stores : {&forwardStorage, &backwardStorage, &forwardQueued, &backwardQueued})
        for (auto& store : *stores)
            store.release();
    for (auto* lists : {&forwardLabels, &backwardLabels})
        for (auto& labels : *lists)
            labels.release();
    for (auto& found : found_)
        std::vector<FoundPath>().swap(found);
    for (auto& flat : forwardFlat_)
        std::vector<FlatLabel>().swap(flat);
    for (auto& prefixMin : forwardPrefixMin_)
        std::vector<std::int64_t>().swap(prefixMin);
    tracked_.clear();
    memory_.release();
}
}  // namespace zerbin
