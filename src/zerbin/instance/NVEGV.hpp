#pragma once

#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "instance/FixedInstance.hpp"
#include "pricing/Rcspp.hpp"

#include <array>
#include <tuple>

namespace zerbin::instance
{
/// Two resources: a window per vertex with consumption on the edges ("Time"), then a global
/// capacity with consumption on the vertices ("Demand", never below 0, as every global resource's
/// value). Vertex value [lower(v), upper(v), demand(v), capacity]; edge consumption [time of the
/// edge]. Its graph models carry path sense 1 and their supports two-cycle mode 1.
class NVEGV final : public FixedInstance<NVEGV>
{
public:
    using FixedInstance::FixedInstance;

    using EdgeData = graph::EdgeDataWith<std::array<int, 1>>;
    using VertexValue = std::array<int, 4>;
    using Graph = graph::bidirect_dynamic_graph<EdgeData, VertexValue>;

    static constexpr std::int32_t twoCycleMode = 1;

    static inline HardWindowRuleVE const timeRule{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
    static inline UpdateWindowRuleVE const updateTime{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
    static inline HardBoundRuleGV const capacityRule{
        .resource = 1, .consumptionIndex = 2, .boundIndex = 3, .name = "Demand"};
    static inline UpdateBoundRuleGV const updateCapacity{
        .resource = 1, .consumptionIndex = 2, .boundIndex = 3, .name = "Demand"};
    static inline std::tuple<HardWindowRuleVE const&, HardBoundRuleGV const&> const hardRules{timeRule, capacityRule};
    static inline std::tuple<UpdateWindowRuleVE const&, UpdateBoundRuleGV const&> const updateRules{updateTime,
                                                                                                     updateCapacity};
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
        return {r0.lbs[v], r0.ubs[v], r1.consumption[v], r1.ubs[0]};
    }

    static std::array<int, 1> edgeConsumption(IGraph const& graph, IEdge const& edge)
    {
        return {graph.resources[0].consumption[static_cast<std::size_t>(edge.id)]};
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
