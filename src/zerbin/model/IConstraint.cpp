/*
 * Builds constraints: one from its parts, with the owner tag left at none, and one that moves
 * another constraint over, owner tag included, then sets its own lazy flag.
 */
#include "model/IConstraint.hpp"

namespace zerbin
{
IConstraint::IConstraint(ConstraintId id, std::vector<ITerm<VariableId>>&& masterExpr,
                         std::vector<ITerm<SubproblemId>>&& subproblemExpr,
                         std::unordered_map<GraphId, LinearGraphExpr>&& graphExprs, Sense sense, double rhs,
                         bool lazy)
    : masterExpr(std::move(masterExpr)), subproblemExpr(std::move(subproblemExpr)),
      graphExprs(std::move(graphExprs)), rhs(rhs), id(id), sense(sense), lazy(lazy)
{
}

IConstraint::IConstraint(IConstraint&& other, bool lazy) : IConstraint(std::move(other))
{
    this->lazy = lazy;
}
}  // namespace zerbin
