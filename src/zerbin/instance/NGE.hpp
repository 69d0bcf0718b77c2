#pragma once

#include "instance/OneResourceInstance.hpp"

namespace zerbin::instance
{
/// One resource: reduced costs may become negative; a global bound with consumption on the edges.
class NGE final : public OneResourceInstance<NGE, false, false>
{
public:
    using OneResourceInstance::OneResourceInstance;

    static inline HardWindowRuleVE const capacityRule{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
    static inline UpdateWindowRuleVE const updateCapacity{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
    static inline std::tuple<HardWindowRuleVE const&> const hardRules{capacityRule};
    static inline std::tuple<UpdateWindowRuleVE const&> const updateRules{updateCapacity};
};
}  // namespace zerbin::instance
