#pragma once

#include "instance/OneResourceInstance.hpp"

namespace zerbin::instance
{
/// One resource: reduced costs may become negative; a global bound with consumption on the edges.
class NGE final : public OneResourceInstance<NGE, false, false>
{
public:
    using OneResourceInstance::OneResourceInstance;

    static inline HardWindowRuleVE const capacityRule{0, 0, 1, 0, "Time"};
    static inline UpdateWindowRuleVE const updateCapacity{0, 0, 1, 0, "Time"};
    static inline std::tuple<HardWindowRuleVE const&> const hardRules{capacityRule};
    static inline std::tuple<UpdateWindowRuleVE const&> const updateRules{updateCapacity};
};
}  // namespace zerbin::instance
