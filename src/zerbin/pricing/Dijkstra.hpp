#pragma once

#include "concurrency/ThreadPool.hpp"
#include "model/GraphSourceTargets.hpp"
#include "pricing/GraphSupportDijkstra.hpp"
#include "pricing/RcsppInterface.hpp"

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
/// edges. A target equal to the source, or one the run does not reach, yields nothing.
template <class G> class Dijkstra : public RcsppInterface
{
public:
    static constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();

    Dijkstra(Logger& logger, concurrency::ThreadPool& pool, GraphSupportDijkstra<G>& support)
        : logger(&logger), pool(&pool), support(&support), graph(support.graph),
          source(&support.sourceTargets.source), sourceTargets(&support.sourceTargets)
    {
    }

    void solve() override
    {
        graph->dijkstra(static_cast<unsigned>(*source), true,
                        [](auto const& edge) { return edge.value.reducedCost; }, distances, predecessors);
        createPaths();
    }

    void clearGraphSupport() override { support->clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return support->paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return support->paths; }

    [[nodiscard]] double calculateOriginalCost(std::vector<unsigned int> const& edges) const override
    {
        double sum = 0.0;
        for (unsigned int id : edges)
            sum += record(id).value.cost;
        return sum;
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

    /// Edge ids of the predecessor path from the source to target, in path order.
    [[nodiscard]] std::vector<unsigned int> getEdges(unsigned int target) const
    {
        std::vector<unsigned int> edges;
        unsigned const s = static_cast<unsigned>(*source);
        unsigned v = target;
        std::size_t const n = graph->out_adjacency.size();
        while (v != s)
        {
            if (edges.size() >= n)
                throw std::logic_error("Missing edge");  // predecessor walk does not reach the source
            unsigned const u = predecessors[v];
            auto const& list = graph->out_adjacency[u].edges;
            auto it = std::find_if(list.begin(), list.end(), [v](auto const& edge) { return edge.target_id == v; });
            if (it == list.end())
                throw std::logic_error("Missing edge");
            edges.push_back(it->value.id);
            v = u;
        }
        std::reverse(edges.begin(), edges.end());
        return edges;
    }

    Logger* logger;
    concurrency::ThreadPool* pool;
    GraphSupportDijkstra<G>* support;
    G* graph;
    model::VertexId const* source;
    model::GraphSourceTargets const* sourceTargets;
    std::vector<std::int64_t> distances;
    std::vector<unsigned int> predecessors;

private:
    auto const& record(unsigned int id) const
    {
        if (id >= graph->edge_index.size())
            throw std::out_of_range("edge id exceeds the number of edges");
        return *graph->edge_index[id];
    }

    void createPaths()
    {
        auto const& targets = sourceTargets->targets;
        unsigned const s = static_cast<unsigned>(*source);
        for (std::size_t i = 0; i < targets.size(); ++i)
        {
            auto const t = static_cast<unsigned>(targets[i]);
            if (t == s || t >= distances.size() || distances[t] == unreached)
                continue;
            std::int64_t const dual = support->getTargetDual(i);
            if (distances[t] >= dual)
                continue;
            std::vector<unsigned int> edges = getEdges(t);
            std::int64_t sum = 0;
            for (unsigned int id : edges)
                sum += record(id).value.reducedCost;
            std::int64_t const reduced = sum - dual;
            if (reduced < -static_cast<std::int64_t>(edges.size()))
                support->paths.push_back(PricingPath{reduced, i, std::move(edges)});
        }
    }
};
}  // namespace zerbin
