#pragma once

#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "instance/FixedInstance.hpp"
#include "instance/PricingParts.hpp"
#include "model/GraphModel.hpp"

#include <array>
#include <memory>

namespace zerbin::instance
{
/// The layout shared by the one-resource types: the vertex value holds the resource's window
/// (the global [0, capacity] or the vertex's own), the edge carries one consumption (the edge's
/// own, or for vertex consumption the tail's, so a path never pays its last vertex).
template <class Type, bool vertexBounds, bool vertexConsumption>
class OneResourceInstance : public FixedInstance<Type>
{
public:
    using FixedInstance<Type>::FixedInstance;

    using EdgeData = graph::EdgeDataWith<std::array<int, 1>>;
    using VertexValue = std::array<int, 2>;
    using Graph = graph::bidirect_dynamic_graph<EdgeData, VertexValue>;
    using Label = OneResourceLabel;

    static constexpr std::int32_t twoCycleMode = 0;
    static constexpr std::array<DominanceType, 1> DominanceTypesForward{DominanceType::LessEqual};
    static constexpr std::array<DominanceType, 1> DominanceTypesBackward{DominanceType::GreaterEqual};
    static inline std::tuple<> const softRules{};

    static VertexValue vertexValue(IGraph const& graph, std::size_t v)
    {
        auto const& r = graph.resources[0];
        std::size_t const at = vertexBounds ? v : 0;
        return {r.lbs[at], r.ubs[at]};
    }

    static std::array<int, 1> edgeConsumption(IGraph const& graph, IEdge const& edge)
    {
        auto const& r = graph.resources[0];
        auto const at = vertexConsumption ? static_cast<std::size_t>(edge.source) : static_cast<std::size_t>(edge.id);
        return {r.consumption[at]};
    }

    static std::unique_ptr<RcsppInterface> makePricer(Logger& logger, concurrency::ThreadPool& pool,
                                                      GraphSupport<Graph>& support, bool multithreading)
    {
        return makeBasicPush<Graph, Label>(logger, pool, support, Type::hardRules, Type::updateRules,
                                           DominanceTypesForward, DominanceTypesBackward, 1, multithreading);
    }
};
}  // namespace zerbin::instance
