#pragma once

#include "instance/OneResourceInstance.hpp"

namespace zerbin::instance
{
/// One resource: a window per vertex with consumption on the vertices (charged on their out-edges).
class NVV final : public OneResourceInstance<NVV, true, true>
{
public:
    using OneResourceInstance::OneResourceInstance;

    static inline HardWindowRuleVE const capacityRule{0, 0, 1, 0, "Load"};
    static inline UpdateWindowRuleVE const updateCapacity{0, 0, 1, 0, "Load"};
    static inline std::tuple<HardWindowRuleVE const&> const hardRules{capacityRule};
    static inline std::tuple<UpdateWindowRuleVE const&> const updateRules{updateCapacity};
};
}  // namespace zerbin::instance
