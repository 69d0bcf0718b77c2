#pragma once

// Cycles along which no bounded resource grows ("stalling" cycles), met by the label-setting
// pricer's searches (RcsppBasicPush.hpp): whether some walk that keeps every resource rule can run
// round one as often as it likes on its way from the source to the sink, decided on resource values
// alone, exactly as the forward search extends them.

#include "pricing/Direction.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/Rules.hpp"
#include "pricing/WalkCheck.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace zerbin
{
/// Decides for a cycle of the pricer's graph (edge ids in walk order) whether a walk from the source
/// that passes every hard rule can go round it without end and then reach the sink. The pricer asks
/// only where no consumption is negative: every value only rises along a walk, and rises on an edge
/// that consumes some of it. So a walk that goes round a cycle that consumes nothing keeps its values
/// from the second round on (after the first round each value is the largest of where it entered and
/// the lower window ends it waited for), and a smaller value never fails where a larger one passes.
/// The decision therefore takes the least values with which forward walks reach each vertex of the
/// cycle (a Pareto set per vertex, computed when first needed), runs each round the cycle until its
/// values repeat, and searches forward from there for the sink.
///
/// Only resources that a hard rule bounds are compared: the others decide nothing. None of this
/// depends on costs or duals, so what is learnt (the values reached from the source, values known
/// not to reach the sink, cycles known to be harmless) serves every later call until reset(); both
/// searches of a call may ask at once.
template <class Graph, class Label, class HardRules, class UpdateRules> class StallingCycles
{
public:
    using Resources = typename Label::resources_type;

    StallingCycles(Graph const& graph, GraphSupport<Graph> const& support, HardRules const& hardRules,
                   UpdateRules const& updateRules, std::vector<char> const& usable, std::size_t numResources)
        : graph_(graph), support_(support), hardRules_(hardRules), updateRules_(updateRules), usable_(usable),
          numResources_(numResources)
    {
    }

    /// The resources that some hard rule bounds (the ones compared).
    void setBounded(std::vector<bool> bounded) { bounded_ = std::move(bounded); }

    /// Forgets what was learnt: what it knows depends on the graph and its rules alone, so the
    /// pricer resets it only when it (re)initialises.
    void reset()
    {
        std::lock_guard lock(mutex_);
        fromSourceReady_ = false;
        fromSource_.clear();
        dead_.clear();
        harmless_.clear();
    }

    /// a and b agree on every bounded resource.
    [[nodiscard]] bool same(Resources const& a, Resources const& b) const noexcept
    {
        for (std::size_t k = 0; k < bounded_.size(); ++k)
            if (bounded_[k] && a[k] != b[k])
                return false;
        return true;
    }

    /// True when some walk from the source that keeps every rule goes round the cycle (edge ids in
    /// walk order, each edge's head the next one's tail) as often as it likes and then reaches the
    /// sink: the pricing problem is unbounded if the cycle's reduced cost is negative.
    [[nodiscard]] bool unbounded(std::vector<unsigned> cycle)
    {
        if (cycle.empty())
            return false;
        // One key per cycle, whichever edge it was closed at.
        std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
        std::lock_guard lock(mutex_);
        if (harmless_.count(cycle) > 0)
            return false;
        WorkMeter meter(support_.limits, nullptr, 0);
        if (!fromSourceReady_)
        {
            fromSource_ = explore({{source(), start()}}, meter, [](unsigned) { return false; });
            fromSourceReady_ = true;
        }
        std::size_t const k = cycle.size();
        for (std::size_t i = 0; i < k; ++i)
        {
            unsigned const a = tailOf(cycle[i]);
            for (Resources values : fromSource_[a])
                if (roundsSettle(cycle, i, values, meter) && reachesSink(a, values, meter))
                    return true;
        }
        harmless_.insert(std::move(cycle));
        return false;
    }

private:
    /// Rounds after which the values of a walk round a cycle that consumes nothing must repeat: the
    /// first round may raise them to lower window ends, the second repeats it.
    static constexpr int maxRounds = 3;

    using Edge = typename Graph::edge_type;

    [[nodiscard]] unsigned source() const { return static_cast<unsigned>(support_.sourceTargets.source); }
    [[nodiscard]] unsigned sink() const { return static_cast<unsigned>(support_.sourceTargets.targets.front()); }
    [[nodiscard]] unsigned tailOf(unsigned edge) const { return graph_.edge_index[edge]->source_id; }

    [[nodiscard]] Resources fresh() const
    {
        Resources values{};
        if constexpr (Label::isDynamic)
            values.assign(numResources_, 0);
        return values;
    }

    [[nodiscard]] Resources start() const
    {
        return pricing_detail::forwardStart<Label>(graph_, hardRules_, source(), numResources_);
    }

    /// The forward extension of the searches over one edge (tail v); false where a hard rule fails.
    [[nodiscard]] bool extend(Resources const& from, Resources& to, unsigned v, Edge const& edge) const
    {
        unsigned const w = edge.target_id;
        return usable_[w] && !support_.cutAtEnds(v, w)
               && pricing_detail::extendForward<Label>(graph_, hardRules_, updateRules_, from, to, v, edge);
    }

    [[nodiscard]] bool atMost(Resources const& a, Resources const& b) const noexcept
    {
        for (std::size_t k = 0; k < bounded_.size(); ++k)
            if (bounded_[k] && a[k] > b[k])
                return false;
        return true;
    }

    /// Whether values at or below some of `known` (then everything they lead to was seen).
    [[nodiscard]] bool covered(std::vector<Resources> const& known, Resources const& values) const
    {
        return std::any_of(known.begin(), known.end(), [&](Resources const& k) { return atMost(k, values); });
    }

    /// Forward walks from the starts, keeping per vertex the values no kept value lies below; stops
    /// early (returning what it has) once stop(vertex) holds for a vertex reached.
    template <class Stop>
    std::vector<std::vector<Resources>> explore(std::vector<std::pair<unsigned, Resources>> starts, WorkMeter& meter,
                                                Stop const& stop)
    {
        std::vector<std::vector<Resources>> seen(graph_.out_adjacency.size());
        std::vector<std::pair<unsigned, Resources>> stack;
        for (auto& [v, values] : starts)
            if (!covered(seen[v], values))
            {
                seen[v].push_back(values);
                stack.emplace_back(v, std::move(values));
            }
        Resources next = fresh();
        while (!stack.empty())
        {
            auto [v, values] = std::move(stack.back());
            stack.pop_back();
            if (stop(v))
                break;
            for (auto const& edge : graph_.out_adjacency[v].edges)
            {
                meter.work();
                if (!extend(values, next, v, edge))
                    continue;
                unsigned const w = edge.target_id;
                if (covered(seen[w], next))
                    continue;
                seen[w].push_back(next);
                stack.emplace_back(w, next);
            }
        }
        return seen;
    }

    /// Runs round the cycle from its i-th edge until the values repeat (true, values then hold them)
    /// or a rule fails (false).
    bool roundsSettle(std::vector<unsigned> const& cycle, std::size_t i, Resources& values, WorkMeter& meter) const
    {
        Resources next = fresh();
        for (int round = 0; round < maxRounds; ++round)
        {
            Resources const before = values;
            for (std::size_t j = 0; j < cycle.size(); ++j)
            {
                meter.work();
                unsigned const id = cycle[(i + j) % cycle.size()];
                if (!extend(values, next, tailOf(id), *graph_.edge_index[id]))
                    return false;
                std::swap(values, next);
            }
            if (same(before, values))
                return true;
        }
        return false;
    }

    /// Whether a walk from v with these values reaches the sink. Values that do not are remembered:
    /// no larger ones at v do either.
    bool reachesSink(unsigned v, Resources const& values, WorkMeter& meter)
    {
        if (v == sink())
            return true;
        dead_.resize(graph_.out_adjacency.size());
        if (covered(dead_[v], values))
            return false;
        bool reached = false;
        explore({{v, values}}, meter, [&](unsigned w) { return reached = reached || w == sink(); });
        if (!reached)
            dead_[v].push_back(values);
        return reached;
    }

    Graph const& graph_;
    GraphSupport<Graph> const& support_;
    HardRules const& hardRules_;
    UpdateRules const& updateRules_;
    std::vector<char> const& usable_;
    std::size_t numResources_;
    std::vector<bool> bounded_;
    std::mutex mutex_;
    bool fromSourceReady_ = false;
    std::vector<std::vector<Resources>> fromSource_;
    std::vector<std::vector<Resources>> dead_;
    std::set<std::vector<unsigned>> harmless_;
};
}  // namespace zerbin
