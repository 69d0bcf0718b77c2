#pragma once

#include "concurrency/ThreadPool.hpp"
#include "model/GraphSourceTargets.hpp"
#include "pricing/ExcludedShortestWalk.hpp"
#include "pricing/GraphSupportDijkstra.hpp"
#include "pricing/PathCost.hpp"
#include "pricing/RcsppInterface.hpp"
#include "pricing/ShortestPaths.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace zerbin
{
class Logger;

/// Pricer of resource-free graph models: one shortest-path run from the source on the scaled edge
/// reduced costs gives, for every target of the (possibly merged) graph model, its cheapest path,
/// which is kept when its reduced cost against that target's dual is below minus its number of
/// edges. A target the run does not reach yields nothing; a target equal to the source yields the
/// cheapest cycle through the source (never the empty path).
///
/// While every reduced cost it meets is non-negative the run is Dijkstra's algorithm. The graph's
/// own costs and the user's rows never make a reduced cost negative (graphs where they could are
/// refused when the instance type is chosen), but the duals of branching rows can, also around
/// cycles; the run is then label setting over an implicit hop count of at most the number of
/// vertices (see solve()). Either run asks the solve's deadline as it goes and holds its arrays for
/// the call only, charged to the label memory budget.
template <class G> class Dijkstra : public RcsppInterface
{
public:
    static constexpr std::int64_t unreached = pricing_detail::unreachedDistance;

    Dijkstra(Logger& logger, concurrency::ThreadPool& pool, GraphSupportDijkstra<G>& support)
        : logger(&logger), pool(&pool), support(&support), graph(support.graph),
          source(&support.sourceTargets.source), sourceTargets(&support.sourceTargets)
    {
    }

    void solve() override
    {
        // The search's arrays count against the label memory budget for this call only: a graph
        // model per subproblem on one large graph would otherwise keep them all. They are the
        // thread's, reused from call to call, and the search puts back what it touched.
        ReservedLabelMemory memory;
        WorkMeter meter(support->limits, nullptr, 0);  // ends the run at the time limit
        bool found = false;
        {
            pricing_detail::ReusedSearchArrays::Lease lease(graph->out_adjacency.size(), memory);
            auto const s = static_cast<unsigned>(*source);
            found = graph->negativeReducedCosts
                ? pricing_detail::dijkstraReusing(*graph, s, reducedCostOf, lease, memory, &meter)
                : pricing_detail::dijkstraReusing(*graph, s, reducedCostOf, lease, memory, &meter,
                                                  EarlyEnd(*this, memory));
            if (found)
                createPaths(lease.distances(), lease.viaEdges(), meter);
        }
        if (found)
            return;
        // The search met a negative reduced cost: branching rows bring reduced costs below 0 (the
        // graph passed the sign test, so its costs and the user's rows cannot): every edge cost is
        // non-negative and every user row only limits flow, so removing a cycle from a walk never
        // raises its cost nor breaks a user row. Some optimum uses simple paths only, and a simple
        // path has fewer edges than the graph has vertices: walks of at most that many edges keep
        // such an optimum within reach, and the bound keeps the search finite on cycles of negative
        // reduced cost.
        memory.returnAll();
        createWalks(meter);
    }

    void clearGraphSupport() override { support->clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return support->paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return support->paths; }

    [[nodiscard]] double calculateOriginalCost(std::vector<unsigned int> const& edges) const override
    {
        return pricing_detail::originalCost(*graph, edges);
    }

    [[nodiscard]] std::int64_t calculateReducedCost(std::vector<unsigned int> const& edges,
                                                    std::size_t targetIndex) const override
    {
        std::int64_t sum = 0;
        for (unsigned int id : edges)
            sum += record(id).value.reducedCost;
        return sum - support->getTargetDual(targetIndex);
    }

    void initialize() override {}
    [[nodiscard]] bool haveResources() const override { return false; }

    /// The best walk to the target outside `excluded`, which may repeat vertices as any walk may:
    /// on non-negative reduced costs an exact search; where branching rows make some negative, the
    /// part of the walk past the excluded ones is bounded as solve() bounds a whole walk.
    bool solveExcluding(std::vector<std::vector<unsigned int>> const& excluded, std::size_t targetIndex) override
    {
        if (targetIndex >= sourceTargets->targets.size())
            return true;
        WorkMeter meter(support->limits, nullptr, 0);  // ends the run at the time limit
        bool const negative = graph->negativeReducedCosts && hasNegativeReducedCost(meter);
        auto found = pricing_detail::bestWalkOutside(
            *graph, static_cast<unsigned>(*source), static_cast<unsigned>(sourceTargets->targets[targetIndex]),
            excluded, reducedCostOf, negative, graph->out_adjacency.size(), &meter);
        if (found)
            addPath(targetIndex, std::move(found->edges));
        return true;
    }

    /// Any walk from the source to the target under the rules of every walk (the graph has no
    /// resource rules): it never re-enters the source, unless to end there as its target, and ends
    /// at its first arrival at the target.
    [[nodiscard]] bool acceptsWalk(std::vector<unsigned int> const& edges, std::size_t targetIndex) const override
    {
        if (edges.empty() || targetIndex >= sourceTargets->targets.size())
            return false;
        auto const s = static_cast<unsigned>(*source);
        auto const t = static_cast<unsigned>(sourceTargets->targets[targetIndex]);
        auto v = s;
        for (std::size_t k = 0; k < edges.size(); ++k)
        {
            unsigned int const id = edges[k];
            if (id >= graph->edge_index.size() || graph->edge_index[id] == nullptr
                || static_cast<unsigned>(graph->getFromVertex(static_cast<model::EdgeId>(id))) != v
                || (k > 0 && v == t))
                return false;
            v = graph->edge_index[id]->target_id;
            if (v == s && v != t)
                return false;
        }
        return v == t;
    }

    /// The graph has no resource rules: any closed part of a walk repeats freely.
    [[nodiscard]] bool repeatsFreely(std::vector<unsigned int> const&, std::size_t, std::size_t) const override
    {
        return true;
    }

    /// Edge ids of the shortest path from the source to target, in path order.
    [[nodiscard]] std::vector<unsigned int> getEdges(unsigned int target, std::vector<unsigned int> const& viaEdges,
                                                     WorkMeter& meter) const
    {
        std::vector<unsigned int> edges;
        unsigned const s = static_cast<unsigned>(*source);
        unsigned v = target;
        std::size_t const n = graph->out_adjacency.size();
        while (v != s)
        {
            if (edges.size() >= n)
                throw std::logic_error("Missing edge");  // the path's edges do not lead back to the source
            unsigned const id = viaEdges[v];
            edges.push_back(id);
            v = record(id).source_id;
        }
        meter.work(edges.size());
        std::reverse(edges.begin(), edges.end());
        return edges;
    }

    Logger* logger;
    concurrency::ThreadPool* pool;
    GraphSupportDijkstra<G>* support;
    G* graph;
    model::VertexId const* source;
    model::GraphSourceTargets const* sourceTargets;

private:
    /// Where Dijkstra's search may stop when no reduced cost is negative: at the first vertex settled
    /// at the largest target dual or beyond (every path past it costs as much, and a path is a
    /// column only below its target's dual: what is left unsettled is skipped as such), or once
    /// every target is settled. A target at the source is closed by its in-edges, whose tails all
    /// count then: only the dual ends that search.
    class EarlyEnd
    {
    public:
        EarlyEnd(Dijkstra const& pricer, ReservedLabelMemory& memory) : bound_(pricer.support->costLimit)
        {
            auto const s = static_cast<unsigned>(*pricer.source);
            for (auto const target : pricer.sourceTargets->targets)
            {
                if (static_cast<unsigned>(target) == s)
                    closesAtSource_ = true;
                pricing_detail::pushCharged(pending_, static_cast<unsigned>(target), memory);
            }
            std::sort(pending_.begin(), pending_.end());
            pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
            pricing_detail::assignCharged(settled_, pending_.size(), char{0}, memory);
            left_ = pending_.size();
        }

        bool operator()(unsigned vertex, std::int64_t distance) const
        {
            if (distance >= bound_)
                return true;
            if (closesAtSource_)
                return false;
            auto const it = std::lower_bound(pending_.begin(), pending_.end(), vertex);
            if (it == pending_.end() || *it != vertex)
                return false;
            char& settled = settled_[static_cast<std::size_t>(it - pending_.begin())];
            if (settled == 0)
            {
                settled = 1;
                --left_;
            }
            return left_ == 0;
        }

    private:
        std::int64_t bound_;
        bool closesAtSource_ = false;
        std::vector<unsigned int> pending_;  // the target vertices, sorted, each once
        mutable std::vector<char> settled_;  // per pending target
        mutable std::size_t left_ = 0;
    };

    static constexpr auto reducedCostOf = [](auto const& edge) { return edge.value.reducedCost; };

    [[nodiscard]] bool hasNegativeReducedCost(WorkMeter& meter) const
    {
        for (auto const& vertex : graph->out_adjacency)
        {
            meter.work(1 + vertex.edges.size());
            for (auto const& edge : vertex.edges)
                if (edge.value.reducedCost < 0)
                    return true;
        }
        return false;
    }

    /// The best walk to every target by hop-bounded label setting. A walk never leaves its target:
    /// one run serves every target whose best walk there does not pass it before its end (the best
    /// of more walks, it is then the best of the allowed ones); any other target has a run that
    /// closes the walks at it.
    void createWalks(WorkMeter& meter)
    {
        std::size_t const maxHops = graph->out_adjacency.size();
        auto const s = static_cast<unsigned>(*source);
        std::vector<unsigned int> wanted;
        for (auto const target : sourceTargets->targets)
            wanted.push_back(static_cast<unsigned>(target));
        auto const open = labelling.run(*graph, s, wanted, maxHops, reducedCostOf, &meter);
        for (std::size_t i = 0; i < wanted.size(); ++i)
        {
            auto const t = wanted[i];
            if (open[i].cost == unreached)
                continue;
            auto const& edges = open[i].edges;
            bool const passesTarget = std::any_of(edges.begin(), edges.end() - 1, [this, t](unsigned id) {
                return graph->edge_index[id]->target_id == t;
            });
            if (!passesTarget)
            {
                addPath(i, std::vector<unsigned int>(edges));
                continue;
            }
            auto closed = labelling.run(*graph, s, {t}, maxHops, reducedCostOf, &meter, t);
            if (closed[0].cost != unreached)
                addPath(i, std::move(closed[0].edges));
        }
    }

    /// Keeps the path when it passes the acceptance margin (pricing_detail::acceptsPath).
    void addPath(std::size_t targetIndex, std::vector<unsigned int>&& edges)
    {
        std::int64_t const reduced = calculateReducedCost(edges, targetIndex);
        if (pricing_detail::acceptsPath(reduced, edges.size(), [this, targetIndex, &edges] {
                return pricing_detail::unscaledPathReducedCost(*graph, *support, edges, targetIndex);
            }, *support))
            support->paths.push_back(PricingPath{reduced, targetIndex, std::move(edges)});
    }

    pricing_detail::HopBoundedLabelling<G> labelling;

    auto const& record(unsigned int id) const
    {
        if (id >= graph->edge_index.size())
            throw std::out_of_range("edge id exceeds the number of edges");
        return *graph->edge_index[id];
    }

    void createPaths(std::vector<std::int64_t> const& distances, std::vector<unsigned int> const& viaEdges,
                     WorkMeter& meter)
    {
        auto const& targets = sourceTargets->targets;
        unsigned const s = static_cast<unsigned>(*source);
        for (std::size_t i = 0; i < targets.size(); ++i)
        {
            meter.work();
            auto const t = static_cast<unsigned>(targets[i]);
            // A target past the graph's last vertex is never reached (the reused arrays may be
            // longer than this graph).
            if (t >= graph->out_adjacency.size())
                continue;
            std::int64_t const dual = support->getTargetDual(i);
            std::vector<unsigned int> edges;
            if (t == s)
            {
                // A path from the source back to itself: the cheapest cycle through the source,
                // closed by one of its in-edges (the empty path is no column).
                std::int64_t best = unreached;
                unsigned from = 0;
                unsigned edgeId = 0;
                for (auto const& edge : graph->in_adjacency[s].edges)
                {
                    unsigned const u = edge.target_id;
                    if (distances[u] == unreached)
                        continue;
                    std::int64_t const length = distances[u] + edge.value.reducedCost;
                    if (length < best)
                    {
                        best = length;
                        from = u;
                        edgeId = edge.value.id;
                    }
                }
                if (best == unreached || best >= dual)
                    continue;
                edges = getEdges(from, viaEdges, meter);
                edges.push_back(edgeId);
            }
            else
            {
                if (distances[t] == unreached || distances[t] >= dual)
                    continue;
                edges = getEdges(t, viaEdges, meter);
            }
            addPath(i, std::move(edges));
        }
    }
};
}  // namespace zerbin
