#pragma once

#include "model/Constraint.hpp"

#include <vector>

namespace zerbin::model
{
/// A constraint whose graph terms are a vector indexed by graph id (entries of untouched graphs
/// empty): for constraints that touch many of the model's graphs.
class ConstraintDense final : public Constraint
{
public:
    ConstraintDense() = default;
    ConstraintDense(ConstraintId id, LinearExpr<VariableId>&& masterExpr, SubproblemExpr&& subproblemExpr,
                    std::vector<LinearGraphExpr>&& graphExprs, Sense sense, double rhs, bool lazy);

    ConstraintDense(ConstraintDense const&) = default;
    ConstraintDense(ConstraintDense&&) noexcept = default;
    ConstraintDense& operator=(ConstraintDense const&) = default;
    ConstraintDense& operator=(ConstraintDense&&) noexcept = default;
    ~ConstraintDense() override = default;

    /// Found when graphId is below the vector's length.
    std::pair<LinearGraphExpr*, bool> getGraphExpr(GraphId graphId) override;
    std::pair<LinearGraphExpr const*, bool> getGraphExpr(GraphId graphId) const override;
    /// Empties and releases entry graphId's terms; the entry stays.
    void eraseGraphExpr(GraphId graphId) override;
    /// Entry `to` becomes a copy of entry `from`, then `from` is emptied; both must be below the length.
    void updateGraphId(GraphId from, GraphId to) override;
    /// Exactly n entries afterwards.
    void resizeGraphExpr(std::size_t n) override;
    /// No master terms, no subproblem entries and a vector of length 0.
    [[nodiscard]] bool isEmpty() const override;

    std::vector<LinearGraphExpr> graphExprs;
};
}  // namespace zerbin::model
