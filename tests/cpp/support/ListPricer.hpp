#pragma once

// A stand-in for the pricing layer of a graph model: a graph container that holds only edge ends and
// costs, a graph support that turns duals into scaled reduced costs the way the pricing layer
// defines them, and a pricer that offers a fixed list of feasible paths (a resource-constrained
// pricer whose feasible paths are known). The tests that drive column generation and the tree on
// it get their list from the brute-force walk enumerator or write it by hand, so that every test
// model has an independent optimum.

#include "graph/GraphInterface.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Logger.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/PricingPath.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin::test
{
/// A directed graph given by its edge list (tail, head, cost).
class TestGraph : public GraphInterface
{
public:
    struct Edge
    {
        unsigned tail;
        unsigned head;
        double cost;
    };

    TestGraph(model::GraphId id, std::size_t numVertices, std::vector<Edge> edges, bool shared = false)
        : GraphInterface(id, shared), numVertices(numVertices), edges(std::move(edges))
    {
    }

    [[nodiscard]] std::size_t num_vertices() const override { return numVertices; }
    [[nodiscard]] std::size_t num_edges() const override { return edges.size(); }
    [[nodiscard]] model::VertexId getFromVertex(model::EdgeId e) const override
    {
        return static_cast<model::VertexId>(edges[static_cast<std::size_t>(e)].tail);
    }
    [[nodiscard]] model::VertexId getToVertex(model::EdgeId e) const override
    {
        return static_cast<model::VertexId>(edges[static_cast<std::size_t>(e)].head);
    }
    [[nodiscard]] int getScaleFactor() const override { return scaleFactor; }
    std::ostream& print(std::ostream& os) const override { return os; }

    std::size_t numVertices;
    std::vector<Edge> edges;
    /// Scaled reduced cost per edge, shared by the graph models on this graph like the edge
    /// records of a real container.
    std::vector<std::int64_t> reducedCosts;
};

/// Keeps the scaled reduced cost of every edge as the pricing layer defines it.
class TestSupport : public GraphSupportInterface
{
public:
    TestSupport(Logger& logger, TestGraph& graph, model::GraphSourceTargets& sourceTargets)
        : GraphSupportInterface(logger, graph, sourceTargets), testGraph(graph)
    {
    }

    void setDuals(std::unordered_map<model::VertexId, double> const& vertexDuals,
                  std::unordered_map<model::EdgeId, double> const& edgeDuals, bool costFree) override
    {
        auto& reducedCosts = testGraph.reducedCosts;
        reducedCosts.assign(testGraph.edges.size(), 0);
        for (std::size_t e = 0; e < testGraph.edges.size(); ++e)
        {
            double dual = 0.0;
            if (auto it = vertexDuals.find(static_cast<model::VertexId>(testGraph.edges[e].tail)); it != vertexDuals.end())
                dual += it->second;
            if (auto it = edgeDuals.find(static_cast<model::EdgeId>(e)); it != edgeDuals.end())
                dual += it->second;
            reducedCosts[e] = scale((costFree ? 0.0 : testGraph.edges[e].cost) - dual);
        }
    }
    [[nodiscard]] GraphInterface const& getGraph() const override { return testGraph; }
    [[nodiscard]] GraphInterface& getGraph() override { return testGraph; }

    TestGraph& testGraph;
};

/// Whether a list pricer answers the replay of a walk (RcsppInterface::acceptsWalk).
enum class WalkReplay
{
    Listed,  // a walk is accepted when it is one of the listed paths
    None     // like a pricer that cannot replay its rules: never
};

/// Prices by going through a fixed list of feasible paths (edge lists with their target index) and
/// returning those whose scaled reduced cost is below minus their number of edges (the acceptance
/// rule of the pricers).
class ListPricer : public RcsppInterface
{
public:
    using Paths = std::vector<std::pair<std::size_t, std::vector<unsigned> > >;

    ListPricer(TestSupport& support, Paths paths, bool resources, WalkReplay replay = WalkReplay::Listed)
        : support(support), feasible(std::move(paths)), resources(resources), replay(replay)
    {
    }

    void solve() override
    {
        for (auto const& [target, edges] : feasible)
        {
            std::int64_t const rc = calculateReducedCost(edges, target);
            if (rc < -static_cast<std::int64_t>(edges.size()))
                support.paths.push_back(PricingPath{rc, target, edges});
        }
    }
    void clearGraphSupport() override { support.clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return support.paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return support.paths; }
    [[nodiscard]] double calculateOriginalCost(std::vector<unsigned> const& edges) const override
    {
        std::int64_t sum = 0;
        for (auto const e : edges)
            sum += GraphSupportInterface::scale(support.testGraph.edges[e].cost);
        return static_cast<double>(sum) * 1e-6;
    }
    [[nodiscard]] std::int64_t calculateReducedCost(std::vector<unsigned> const& edges,
                                                    std::size_t targetIndex) const override
    {
        std::int64_t sum = 0;
        for (auto const e : edges)
            sum += support.testGraph.reducedCosts[e];
        return sum - support.getTargetDual(targetIndex);
    }
    void initialize() override {}
    [[nodiscard]] bool haveResources() const override { return resources; }
    /// With WalkReplay::Listed, the listed paths are exactly the walks its rules accept.
    [[nodiscard]] bool acceptsWalk(std::vector<unsigned> const& edges, std::size_t targetIndex) const override
    {
        return replay == WalkReplay::Listed &&
               std::find(feasible.begin(), feasible.end(), std::make_pair(targetIndex, edges)) != feasible.end();
    }

    TestSupport& support;
    Paths feasible;
    bool resources;
    WalkReplay replay;
};
}  // namespace zerbin::test
