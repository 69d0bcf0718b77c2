#pragma once

#include "instance/VectorLayoutInstance.hpp"

#include <array>
#include <tuple>

namespace zerbin::instance
{
/// Two resources: a global capacity with vertex consumption ("Demand"), then a time window per
/// vertex with consumption on the edges ("Time"). Vertex value [0, capacity, lower(v), upper(v)];
/// edge consumptions [demand of the tail, time of the edge]. Priced by the label-setting pricer
/// over these rules, which is exact for two monotone resources.
class NGVVE final : public VectorLayoutInstance
{
public:
    NGVVE(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading);

    void createAdditionalResources(IGraph const& graph) override;

    static inline HardWindowRuleVE const capacityRule{0, 0, 1, 0, "Demand"};
    static inline UpdateWindowRuleVE const updateCapacity{0, 0, 1, 0, "Demand"};
    static inline HardWindowRuleVE const timeRule{1, 2, 3, 1, "Time"};
    static inline UpdateWindowRuleVE const updateTime{1, 2, 3, 1, "Time"};
    static inline std::tuple<HardWindowRuleVE const&, HardWindowRuleVE const&> const fixedHardRules{capacityRule,
                                                                                                    timeRule};
    static inline std::tuple<UpdateWindowRuleVE const&, UpdateWindowRuleVE const&> const fixedUpdateRules{
        updateCapacity, updateTime};
    static inline std::tuple<> const softRules{};
    static inline std::tuple<> const setupDataRules{};
    static constexpr std::array<DominanceType, 2> fixedDominanceForward{DominanceType{0}, DominanceType{0}};
    static constexpr std::array<DominanceType, 2> fixedDominanceBackward{DominanceType{2}, DominanceType{2}};
};
}  // namespace zerbin::instance
