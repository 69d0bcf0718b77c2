#pragma once

#include "instance/OneResourceInstance.hpp"

namespace zerbin::instance
{
/// One resource: a window per vertex with consumption on the vertices (charged on their out-edges).
class NVV final : public OneResourceInstance<NVV, true, true>
{
public:
    using OneResourceInstance::OneResourceInstance;

    static inline HardWindowRuleVE const capacityRule{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Load"};
    static inline UpdateWindowRuleVE const updateCapacity{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Load"};
    static inline std::tuple<HardWindowRuleVE const&> const hardRules{capacityRule};
    static inline std::tuple<UpdateWindowRuleVE const&> const updateRules{updateCapacity};
};
}  // namespace zerbin::instance
