#pragma once

#include "model/ITerm.hpp"
#include "model/Ids.hpp"
#include "model/ModelTag.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zerbin
{
/// A linear constraint of the user's model: the sum of its variable, subproblem, vertex and edge
/// terms compared by `sense` with `rhs`. A lazy constraint enters the master LP only when violated.
/// One built by a comparison operator carries the id 4294967295 until the model stores it.
struct IConstraint
{
    enum class Sense : std::int32_t
    {
        GreaterEqual = 0,
        LessEqual = 1,
        Equal = 2
    };

    static constexpr ConstraintId unassignedId = ConstraintId{0xFFFFFFFFu};

    IConstraint(ConstraintId id, std::vector<ITerm<VariableId>>&& masterExpr,
                std::vector<ITerm<SubproblemId>>&& subproblemExpr,
                std::unordered_map<GraphId, LinearGraphExpr>&& graphExprs, Sense sense, double rhs, bool lazy);
    /// Takes everything over from `other`, with the given lazy flag.
    IConstraint(IConstraint&& other, bool lazy);

    IConstraint(IConstraint const&) = default;
    IConstraint(IConstraint&&) = default;
    IConstraint& operator=(IConstraint const&) = default;
    IConstraint& operator=(IConstraint&&) = default;

    std::vector<ITerm<VariableId>> masterExpr;
    std::vector<ITerm<SubproblemId>> subproblemExpr;
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
    double rhs;
    ConstraintId id;
    Sense sense;
    bool lazy;
    /// The model whose records the terms name: set by the comparison operators from their operands
    /// and by IModel when it stores the constraint; none for a constraint without model records.
    ModelTag owner = ModelTag::none;
};
}  // namespace zerbin
