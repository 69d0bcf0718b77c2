#pragma once

#include "model/LinearExpr.hpp"
#include "model/ModelIds.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zerbin
{
/// A record of the row pool: a model row (user constraint or convexity row of one target), a
/// branching row or a lazy row, with its bounds and its terms on master variables, on paths of
/// graph models (per target) and on the vertices and edges of graphs. A row keeps its graph terms
/// either in the sparse map or in the dense vector (one entry per graph), never in both.
class Row
{
public:
    enum class Type : std::uint32_t
    {
        Model = 0,
        Branching = 2,
        Lazy = 3
    };

    using SubproblemExprs = std::unordered_map<model::GraphModelId, std::vector<double>>;
    using GraphExprs = std::unordered_map<model::GraphId, model::LinearGraphExpr>;
    using DenseGraphExprs = std::vector<model::LinearGraphExpr>;

    /// The iteration of a row that was never used.
    static constexpr std::uint32_t neverUsed = std::numeric_limits<std::uint32_t>::max();

    /// The row a stored solution is judged by: the row as written where the pool keeps it divided
    /// by its scale, otherwise this one.
    [[nodiscard]] Row const& asWritten() const noexcept { return written ? *written : *this; }

    Row(Type type, double lower, double upper, model::LinearExpr<model::VariableId>&& masterExpr, bool inLp);
    Row(Type type, double lower, double upper, SubproblemExprs&& subproblemExprs, bool inLp);
    Row(Type type, double lower, double upper, GraphExprs&& graphExprs, bool inLp);
    Row(Type type, double lower, double upper, DenseGraphExprs&& denseGraphExprs, bool inLp);
    Row(Type type, double lower, double upper, model::LinearExpr<model::VariableId>&& masterExpr,
        SubproblemExprs&& subproblemExprs, GraphExprs&& graphExprs, bool inLp);
    Row(Type type, double lower, double upper, model::LinearExpr<model::VariableId>&& masterExpr,
        SubproblemExprs&& subproblemExprs, DenseGraphExprs&& denseGraphExprs, bool inLp);

    /// The row's coefficient per target on the paths of that graph model, or null.
    [[nodiscard]] std::vector<double> const* getSubproblemExpr(model::GraphModelId graphModelId) const;
    /// The row's terms on that graph, or null. A dense row answers for every graph it covers
    /// (possibly with empty term lists) and null past its vector.
    [[nodiscard]] model::LinearGraphExpr const* getGraphExpr(model::GraphId graphId) const;

    /// Calls visit(graphId, terms) once for every graph that getGraphExpr answers for: each entry of
    /// the sparse map (in no particular order), or else each entry of the dense vector in order of
    /// graph id, empty ones included. A pass over all rows costs their own entries, not rows times
    /// graphs.
    template <class Visit>
    void forEachGraphExpr(Visit&& visit) const
    {
        if (!graphExprs.empty())
        {
            for (auto const& [graphId, terms] : graphExprs)
                visit(graphId, terms);
            return;
        }
        for (std::size_t g = 0; g < denseGraphExprs.size(); ++g)
            visit(static_cast<model::GraphId>(g), denseGraphExprs[g]);
    }

    /// The value of the terms on master variables where variable `id` takes valueOf(id). The
    /// model's conversion sums like terms, so each variable has one term here.
    template <class ValueOf>
    [[nodiscard]] double masterTermsValue(ValueOf const& valueOf) const
    {
        double value = 0.0;
        for (auto const& [coefficient, variable] : masterExpr)
            value += coefficient * valueOf(variable);
        return value;
    }
    /// How far an activity lies outside the row's bounds (0 within them).
    [[nodiscard]] double violation(double activity) const
    {
        return std::max({0.0, lower - activity, activity - upper});
    }
    /// Whether an activity breaks the row: by more than its tolerance, the one judge of every row
    /// the solver checks itself (separation, checks of integral solutions).
    [[nodiscard]] bool isViolatedBy(double activity) const { return violation(activity) > tolerance; }

    Type type;
    double lower;
    double upper;
    model::LinearExpr<model::VariableId> masterExpr;
    SubproblemExprs subproblemExprs;
    GraphExprs graphExprs;
    DenseGraphExprs denseGraphExprs;
    /// The violation the row may show in its own units: for a model row, tolerance::zero on the
    /// scale of the constraint as the user wrote it (model::Constraint::tolerance), whatever scale
    /// presolve left the row at, and never more than tolerance::zero; for a row of the solver's own,
    /// tolerance::zero.
    double tolerance = zerbin::tolerance::zero;
    /// The row's vertex and edge terms count the paths of the Integer and Binary graph models only
    /// (a branching row on the integral flow through an item that a continuous graph model's walks
    /// may use too); its subproblem terms are as always.
    bool integralPathsOnly = false;
    /// The row as the user wrote it (like terms summed, rescaled columns counted times their scale,
    /// the terms presolve removed left out), where the pool keeps it divided by its scale for the
    /// LP: its terms, bounds and tolerance in the user's units. A division rounds each coefficient
    /// and the right-hand side, which at terms of 1e12 moves the row by 1e-4 while its tolerance
    /// is 1e-6 on its scale, so a point is judged on the row as written. Null where the pool's row
    /// is the row as written (a scale of 1, the solver's own rows).
    std::shared_ptr<Row const> written;
    /// The column-generation iteration of the row's last addition to the LP or last nonzero dual.
    std::uint32_t lastUsed = neverUsed;
    bool inLp;
};
}  // namespace zerbin
