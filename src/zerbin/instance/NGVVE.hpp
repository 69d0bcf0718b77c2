#pragma once

#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "instance/FixedInstance.hpp"
#include "pricing/Rcspp.hpp"

#include <array>
#include <tuple>

namespace zerbin::instance
{
/// Two resources: a global capacity with consumption on the vertices ("Demand"), then a window per
/// vertex with consumption on the edges ("Time"). Vertex value [0, capacity, lower(v), upper(v)];
/// edge consumptions [demand of the tail, time of the edge].
class NGVVE final : public FixedInstance<NGVVE>
{
public:
    using FixedInstance::FixedInstance;

    using EdgeData = graph::EdgeDataWith<std::array<int, 2>>;
    using VertexValue = std::array<int, 4>;
    using Graph = graph::bidirect_dynamic_graph<EdgeData, VertexValue>;

    static constexpr std::int32_t twoCycleMode = 0;

    static inline HardWindowRuleVE const capacityRule{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Demand"};
    static inline UpdateWindowRuleVE const updateCapacity{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Demand"};
    static inline HardWindowRuleVE const timeRule{
        .resource = 1, .lowerIndex = 2, .upperIndex = 3, .consumptionIndex = 1, .name = "Time"};
    static inline UpdateWindowRuleVE const updateTime{
        .resource = 1, .lowerIndex = 2, .upperIndex = 3, .consumptionIndex = 1, .name = "Time"};
    static inline std::tuple<HardWindowRuleVE const&, HardWindowRuleVE const&> const hardRules{capacityRule, timeRule};
    static inline std::tuple<UpdateWindowRuleVE const&, UpdateWindowRuleVE const&> const updateRules{updateCapacity,
                                                                                                      updateTime};
    static inline std::tuple<> const softRules{};
    static inline std::tuple<> const setupDataRules{};
    static constexpr std::array<DominanceType, 2> DominanceTypesForward{DominanceType::LessEqual,
                                                                        DominanceType::LessEqual};
    static constexpr std::array<DominanceType, 2> DominanceTypesBackward{DominanceType::GreaterEqual,
                                                                         DominanceType::GreaterEqual};

    static VertexValue vertexValue(IGraph const& graph, std::size_t v)
    {
        auto const& r0 = graph.resources[0];
        auto const& r1 = graph.resources[1];
        return {r0.lbs[0], r0.ubs[0], r1.lbs[v], r1.ubs[v]};
    }

    static std::array<int, 2> edgeConsumption(IGraph const& graph, IEdge const& edge)
    {
        return {graph.resources[0].consumption[static_cast<std::size_t>(edge.source)],
                graph.resources[1].consumption[static_cast<std::size_t>(edge.id)]};
    }

    /// The task-scheduled bucket pricer, bucketed on resource 0. Its bucket tasks run on the second
    /// pool once they carry enough work to be worth handing over, else on the calling thread;
    /// Pricer_MultiThreading decides whether label setting, where it answers for the bucket pricer,
    /// runs its two halves and its join on the pool.
    static std::unique_ptr<RcsppInterface> makePricer(Logger& logger, concurrency::ThreadPool& pool,
                                                      GraphSupport<Graph>& support, bool multithreading)
    {
        return makeRcspp<TwoResourceLabel>(logger, pool, support, hardRules, softRules, updateRules, setupDataRules,
                                           DominanceTypesForward, DominanceTypesBackward, multithreading);
    }
};
}  // namespace zerbin::instance
