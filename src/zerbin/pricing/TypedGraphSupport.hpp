#pragma once

#include "pricing/EdgeCosts.hpp"
#include "pricing/GraphSupportInterface.hpp"

namespace zerbin
{
/// What every graph support over a graph container of type G does alike: it writes the reduced
/// costs into the container, tells the ends of its graph model's walks and marks the items those
/// walks may use. GraphSupport (the labelling types) and GraphSupportDijkstra (the resource-free
/// type) build on it.
template <class G> class TypedGraphSupport : public GraphSupportInterface
{
public:
    TypedGraphSupport(Logger& logger, G& graph, model::GraphSourceTargets& sourceTargets)
        : GraphSupportInterface(logger, graph, sourceTargets), graph(&graph)
    {
    }

    void setDuals(std::unordered_map<model::VertexId, double> const& vertexDuals,
                  std::unordered_map<model::EdgeId, double> const& edgeDuals, bool costFree) override
    {
        pricing_detail::writeReducedCosts(*graph, vertexDuals, edgeDuals, costFree, this);
    }

    /// The ends as this support's pricer walks them: where its walks may pass through their source
    /// and target (walksPassEnds), so may the walks whose items are marked, or pricing would lose
    /// the duals of items its walks pay.
    bool walkItemEnds(model::WalkItemEnds& ends) const override
    {
        ends = model::WalkItemEnds{sourceTargets.source, sourceTargets.targets, walksPassEnds()};
        return true;
    }

    bool markWalkItems(std::vector<model::WalkItemEnds> const& ends, Deadline const* deadline,
                       std::vector<char>& edges, std::vector<char>& vertices, model::WalkMarks marks) const override
    {
        return pricing_detail::markWalkItems(*graph, ends, deadline, edges, vertices, marks);
    }

    [[nodiscard]] GraphInterface const& getGraph() const override { return *graph; }
    [[nodiscard]] GraphInterface& getGraph() override { return *graph; }

    G* graph;

protected:
    /// Whether this support's pricer lets walks pass through their source and target.
    [[nodiscard]] virtual bool walksPassEnds() const noexcept { return false; }
};
}  // namespace zerbin
