#pragma once

#include "model/Constraint.hpp"

#include <unordered_map>

namespace zerbin::model
{
/// A constraint whose graph terms are a hash map by graph id: for constraints that touch few of the
/// model's graphs (or none).
class ConstraintSparse final : public Constraint
{
public:
    ConstraintSparse() = default;
    ConstraintSparse(ConstraintId id, LinearExpr<VariableId>&& masterExpr, SubproblemExpr&& subproblemExpr,
                     std::unordered_map<GraphId, LinearGraphExpr>&& graphExprs, Sense sense, double rhs, bool lazy);

    ConstraintSparse(ConstraintSparse const&) = default;
    ConstraintSparse(ConstraintSparse&&) noexcept = default;
    ConstraintSparse& operator=(ConstraintSparse const&) = default;
    ConstraintSparse& operator=(ConstraintSparse&&) noexcept = default;
    ~ConstraintSparse() override = default;

    std::pair<LinearGraphExpr*, bool> getGraphExpr(GraphId graphId) override;
    std::pair<LinearGraphExpr const*, bool> getGraphExpr(GraphId graphId) const override;
    /// Removes the entry of graphId, if any.
    void eraseGraphExpr(GraphId graphId) override;
    /// Nothing without an entry `from`; otherwise entry `to` becomes a copy of it and `from` is removed.
    void updateGraphId(GraphId from, GraphId to) override;
    /// Removes every entry whose graph id is n or more.
    void resizeGraphExpr(std::size_t n) override;
    /// No master terms, no subproblem entries and no graph entries.
    [[nodiscard]] bool isEmpty() const override;

    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
};
}  // namespace zerbin::model
