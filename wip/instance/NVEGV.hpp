#pragma once

#include "instance/VectorLayoutInstance.hpp"

#include <array>
#include <tuple>

namespace zerbin::instance
{
/// Two resources: a time window per vertex with consumption on the edges ("Time"), then a global
/// capacity with vertex consumption ("Demand"). Vertex value [lower(v), upper(v), demand(v),
/// capacity]; edge consumption [time of the edge]. Its graph models carry path sense 1 and its
/// supports two-cycle mode 1. Priced by the label-setting pricer over these rules, which is exact
/// for two monotone resources.
class NVEGV final : public VectorLayoutInstance
{
public:
    NVEGV(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading);

    void createAdditionalResources(IGraph const& graph) override;

    static inline HardWindowRuleVE const timeRule{0, 0, 1, 0, "Time"};
    static inline UpdateWindowRuleVE const updateTime{0, 0, 1, 0, "Time"};
    static inline HardBoundRuleGV const capacityRule{1, 2, 3, "Demand"};
    static inline UpdateVertexRule const updateCapacity{1, 2, "Demand"};
    static inline std::tuple<HardWindowRuleVE const&, HardBoundRuleGV const&> const fixedHardRules{timeRule,
                                                                                                   capacityRule};
    static inline std::tuple<UpdateWindowRuleVE const&, UpdateVertexRule const&> const fixedUpdateRules{
        updateTime, updateCapacity};
    static inline std::tuple<> const softRules{};
    static inline std::tuple<> const setupDataRules{};
    static constexpr std::array<DominanceType, 2> fixedDominanceForward{DominanceType{0}, DominanceType{0}};
    static constexpr std::array<DominanceType, 2> fixedDominanceBackward{DominanceType{2}, DominanceType{2}};
};
}  // namespace zerbin::instance
