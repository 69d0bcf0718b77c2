#pragma once

#include "model/IConstraint.hpp"
#include "model/LinearExpr.hpp"
#include "model/ModelIds.hpp"
#include "model/Tolerances.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin::model
{
/// A linear constraint of the solver-side model: master terms, one coefficient per target of each
/// graph model it touches, and (in the derived classes) its terms per graph, dense or sparse. The
/// per-graph operations keep those terms consistent while presolve renumbers graphs.
class Constraint
{
public:
    enum class Sense : std::uint8_t
    {
        GreaterEqual = 0,
        LessEqual = 1,
        Equal = 2
    };

    using SubproblemExpr = std::unordered_map<GraphModelId, std::vector<double>>;

    Constraint() = default;
    Constraint(ConstraintId id, LinearExpr<VariableId>&& masterExpr, SubproblemExpr&& subproblemExpr, Sense sense,
               double rhs, bool lazy);
    virtual ~Constraint();

    /// (pointer to that graph's terms, found); (null, false) when the constraint has none.
    virtual std::pair<LinearGraphExpr*, bool> getGraphExpr(GraphId graphId) = 0;
    virtual std::pair<LinearGraphExpr const*, bool> getGraphExpr(GraphId graphId) const = 0;
    virtual void eraseGraphExpr(GraphId graphId) = 0;
    /// Moves graph `from`'s terms onto graph `to`, replacing whatever `to` held (never merging).
    virtual void updateGraphId(GraphId from, GraphId to) = 0;
    /// Keeps only graphs below n (the base class has no graph terms and does nothing).
    virtual void resizeGraphExpr(std::size_t n);
    [[nodiscard]] virtual bool isEmpty() const;

    /// The same value as a solver-side sense; std::logic_error "Non-existing Sense" outside 0..2.
    static Sense convert(IConstraint::Sense sense);

    /// (pointer to that graph model's per-target coefficients, found).
    std::pair<std::vector<double>*, bool> getSubproblemExpr(GraphModelId graphModelId);
    std::pair<std::vector<double> const*, bool> getSubproblemExpr(GraphModelId graphModelId) const;

    LinearExpr<VariableId> masterExpr;
    SubproblemExpr subproblemExpr;
    double rhs = 0.0;
    /// The violation the row may show in its current units: tolerance::zero on the scale of the
    /// row as the user wrote it (rowScale of its coefficient magnitudes as written, before columns
    /// are rescaled), divided along with the row whenever it is rescaled. Presolve rescales a row
    /// again after its reduction, which may remove the terms that set the user's scale; the
    /// promise of 1e-6 on that scale stays with the row through this.
    double tolerance = zerbin::tolerance::zero;
    ConstraintId id{};
    Sense sense = Sense::GreaterEqual;
    bool lazy = false;
    /// The constraint as written (its terms and right-hand side in the user's units, reduced by
    /// presolve as this one is), kept where presolve divided this one by its scale: the solution
    /// check reads rows as written. Null where this one is as written.
    std::shared_ptr<Constraint const> written;

protected:
    Constraint(Constraint const&) = default;
    Constraint(Constraint&&) noexcept = default;
    Constraint& operator=(Constraint const&) = default;
    Constraint& operator=(Constraint&&) noexcept = default;
};
}  // namespace zerbin::model
