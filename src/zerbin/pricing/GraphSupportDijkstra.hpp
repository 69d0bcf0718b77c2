#pragma once

#include "pricing/EdgeCosts.hpp"
#include "pricing/GraphSupportInterface.hpp"

namespace zerbin
{
/// Graph support of the resource-free instance type: the common pricing state over graph G.
template <class G> class GraphSupportDijkstra : public GraphSupportInterface
{
public:
    GraphSupportDijkstra(Logger& logger, G& graph, model::GraphSourceTargets& sourceTargets)
        : GraphSupportInterface(logger, graph, sourceTargets), graph(&graph)
    {
    }

    void setDuals(std::unordered_map<model::VertexId, double> const& vertexDuals,
                  std::unordered_map<model::EdgeId, double> const& edgeDuals, bool costFree) override
    {
        pricing_detail::writeReducedCosts(*graph, vertexDuals, edgeDuals, costFree);
    }

    bool walkItemEnds(model::WalkItemEnds& ends) const override
    {
        ends = model::WalkItemEnds{sourceTargets.source, sourceTargets.targets, false};
        return true;
    }

    void markWalkItems(std::vector<model::WalkItemEnds> const& ends, Deadline const* deadline,
                       std::vector<char>& edges, std::vector<char>& vertices) const override
    {
        pricing_detail::markWalkItems(*graph, ends, deadline, edges, vertices);
    }

    [[nodiscard]] GraphInterface const& getGraph() const override { return *graph; }
    [[nodiscard]] GraphInterface& getGraph() override { return *graph; }

    G* graph;
};
}  // namespace zerbin
