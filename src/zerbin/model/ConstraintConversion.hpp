#pragma once

#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/IConstraint.hpp"
#include "model/LinearExpr.hpp"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace zerbin::model
{
// Conversion of one user constraint into its solver-side form. Like terms are summed here: the LP
// library rejects a row that names one column twice, and a subproblem listed twice must count with
// both coefficients. Summed terms keep the position of their first occurrence; like terms that
// cancel up to rounding leave a 0 (LikeTermSum).

/// True when the constraint is stored densely: numGraphs < 32 * (number of graphs it has terms on).
bool isDenseConstraint(IConstraint const& constraint, std::size_t numGraphs) noexcept;

/// (coefficient, variable id) per variable, duplicates summed.
LinearExpr<VariableId> convertMasterExpr(std::vector<ITerm<zerbin::VariableId>> const& terms);
/// Graph model id = subproblem id, with the one-element vector of its (summed) coefficient.
Constraint::SubproblemExpr convertSubproblemExpr(std::vector<ITerm<SubproblemId>> const& terms);
/// Vertex and edge terms by id, duplicates summed; the graph ids and end points are dropped.
LinearGraphExpr convertGraphExpr(zerbin::LinearGraphExpr const& expr);

/// The divisor that brings a row whose nonzero coefficient magnitudes range from smallest to
/// largest onto a common scale: the geometric mean of the two, which leaves its extreme magnitudes
/// at 1/r and r with r = sqrt(largest / smallest). Dividing by the largest instead would put a
/// small coefficient beside a large one (the flow term of a big-M row) so close to 0 that the LP's
/// feasibility tolerance would let it carry whole units of flow; balanced, both keep the
/// tolerance small in the row's own units. The LP then holds every row whose magnitudes lie
/// within a factor of 1 / lpDropped^2 of each other.
[[nodiscard]] double rowScale(double smallest, double largest) noexcept;

/// The violation a row of these extreme nonzero coefficient magnitudes may show in its own units:
/// tolerance::zero on its scale (rowScale), as the largest double at or below the exact
/// 1e-6 * sqrt(smallest * largest), so that a violation within it is within 1e-6 on the row's
/// scale in exact arithmetic too (at M = 1e12, one unit of flow beside a switch at 0 exactly).
[[nodiscard]] double rowTolerance(double smallest, double largest) noexcept;

/// Divides every coefficient and the right-hand side by rowScale of the row's extreme nonzero
/// coefficient magnitudes, so that the row's answer does not depend on the scale it was written in
/// (tolerances on row activity and on LP entries then mean the same for every row). Nothing changes
/// for a row without a nonzero coefficient or whose scale is 1 already. The row's tolerance is
/// divided with it, so it stays tolerance::zero on the scale the row was written in (the forms
/// below set it there). Presolve applies it before it rewrites a constraint onto the reduced graphs
/// and again before the row enters the master, since the reduction may have removed its largest
/// terms.
void normaliseRow(ConstraintDense& constraint);
void normaliseRow(ConstraintSparse& constraint);
/// rowScale of the row's extreme nonzero coefficient magnitudes (1 without any): what normaliseRow
/// divides the row by, where it is not 1.
[[nodiscard]] double rowScaleOf(ConstraintDense const& constraint);
[[nodiscard]] double rowScaleOf(ConstraintSparse const& constraint);
/// rowTolerance of the row's extreme nonzero coefficient magnitudes (of 1 and 1 without any): the
/// tolerance of the row as it stands, in its units.
[[nodiscard]] double rowToleranceOf(ConstraintDense const& constraint);
[[nodiscard]] double rowToleranceOf(ConstraintSparse const& constraint);

/// The dense form: one entry per graph id up to the largest one with terms. Both forms carry the
/// tolerance of the row as written (Constraint::tolerance), like terms summed.
ConstraintDense makeDenseConstraint(IConstraint const& constraint, Constraint::Sense sense);
/// The sparse form: one map entry per graph entry of the user constraint.
ConstraintSparse makeSparseConstraint(IConstraint const& constraint, Constraint::Sense sense);
}  // namespace zerbin::model
