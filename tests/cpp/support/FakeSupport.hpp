#pragma once

#include "support/FakeGraph.hpp"
#include "support/Journal.hpp"

#include "model/GraphSourceTargets.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <atomic>
#include <cstddef>
#include <unordered_map>

namespace zerbin::test
{
/// The graph support of the tests: turns duals into the scaled reduced cost of every edge of its
/// fake graph the way the pricing layer defines them (edge cost, or nothing in phase I, minus the
/// duals of the edge and of its tail), and remembers the duals of the last call and how many calls
/// it had.
class FakeSupport : public GraphSupportInterface
{
public:
    FakeSupport(Logger& logger, FakeGraph& graph, model::GraphSourceTargets& sourceTargets)
        : GraphSupportInterface(logger, graph, sourceTargets), fakeGraph(graph)
    {
        ++fakeGraph.liveSupports;
    }
    ~FakeSupport() override
    {
        --fakeGraph.liveSupports;
        if (journal != nullptr)
            journal->add("support");
    }

    void setDuals(std::unordered_map<model::VertexId, double> const& vertexDuals_,
                  std::unordered_map<model::EdgeId, double> const& edgeDuals_, bool costFree) override
    {
        ++setDualsCalls;
        vertexDuals = vertexDuals_;
        edgeDuals = edgeDuals_;
        lastCostFree = costFree;
        auto& reducedCosts = fakeGraph.reducedCosts;
        reducedCosts.assign(fakeGraph.edges.size(), 0);
        for (std::size_t e = 0; e < fakeGraph.edges.size(); ++e)
        {
            double dual = 0.0;
            auto const tail = static_cast<model::VertexId>(fakeGraph.edges[e].tail);
            if (auto it = vertexDuals.find(tail); it != vertexDuals.end())
                dual += it->second;
            if (auto it = edgeDuals.find(static_cast<model::EdgeId>(e)); it != edgeDuals.end())
                dual += it->second;
            reducedCosts[e] = scale((costFree ? 0.0 : fakeGraph.edges[e].cost) - dual);
        }
    }
    [[nodiscard]] GraphInterface const& getGraph() const override { return fakeGraph; }
    [[nodiscard]] GraphInterface& getGraph() override { return fakeGraph; }

    FakeGraph& fakeGraph;
    std::atomic<int> setDualsCalls{0};
    std::unordered_map<model::VertexId, double> vertexDuals;
    std::unordered_map<model::EdgeId, double> edgeDuals;
    bool lastCostFree = false;
    /// Where "support" is written on destruction, when set.
    Journal<>* journal = nullptr;
};
}  // namespace zerbin::test
