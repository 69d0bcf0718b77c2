/*
 * Turns a user constraint into its dense or sparse solver-side form and supplies the row scaling
 * and tolerance arithmetic that presolve applies to it. Each kind of term passes through
 * SummedTerms, which merges repeated ids. The graph terms are then laid into a vector or a map,
 * and withUserTolerance sets the row's tolerance from its coefficient magnitudes as written.
 * forEachCoefficient is the one walk over master, subproblem and graph coefficients: extremesOf
 * reads through it and normalise rewrites through it, so scale, tolerance and division all cover
 * the same coefficients.
 */
#include "model/ConstraintConversion.hpp"

#include "model/ExactSum.hpp"
#include "model/LikeTerms.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace zerbin::model
{
namespace
{
/// 1 / (1e-6)^2, exactly a double: rowTolerance compares t^2 * 10^12 with the extremes' product.
constexpr double toleranceInverseSquared = 1e12;
/// Units in its last place by which rowTolerance moves the rounded tolerance at most, either way.
constexpr int toleranceSteps = 8;

// The terms of one kind of a row as the solver stores them: one per id, in the order of its first
// occurrence, like terms summed (LikeTermSum).
template <class Id> class SummedTerms
{
public:
    void add(double coeff, Id id)
    {
        // The index is taken as ids_.size() before the push, so it is the position the new id and
        // its sum are about to get; a repeated id adds into the existing sum. For example, terms
        // (2, x), (3, y), (-1, x) give x, then y, with sums 1 and 3.
        auto [it, inserted] = position_.try_emplace(id, ids_.size());
        if (inserted)
        {
            ids_.push_back(id);
            sums_.emplace_back(coeff);
        }
        else
            sums_[it->second].add(coeff);
    }

    [[nodiscard]] LinearExpr<Id> terms() const
    {
        LinearExpr<Id> result;
        result.reserve(ids_.size());
        for (std::size_t k = 0; k < ids_.size(); ++k)
            result.emplace_back(sums_[k].value(), ids_[k]);
        return result;
    }

private:
    std::vector<Id> ids_;
    std::vector<LikeTermSum> sums_;
    std::unordered_map<Id, std::size_t> position_;
};

// Visits vertex coefficients, then edge coefficients, passing each by reference, so a visitor that
// takes double& can rewrite them.
void forEachTerm(auto& expr, auto&& visit)
{
    for (auto& term : expr.vertexTerms)
        visit(term.first);
    for (auto& term : expr.edgeTerms)
        visit(term.first);
}

/// Calls visit on every coefficient of the constraint: master, subproblem and graph terms.
template <class C> void forEachCoefficient(C& constraint, auto&& visit)
{
    for (auto& term : constraint.masterExpr)
        visit(term.first);
    for (auto& [id, coefficients] : constraint.subproblemExpr)
        for (auto& coefficient : coefficients)
            visit(coefficient);
    // The dense form holds a vector of expressions and the sparse form a map from graph id to
    // expression; empty dense entries contribute no coefficients.
    if constexpr (std::is_same_v<std::remove_const_t<C>, ConstraintDense>)
        for (auto& expr : constraint.graphExprs)
            forEachTerm(expr, visit);
    else
        for (auto& [id, expr] : constraint.graphExprs)
            forEachTerm(expr, visit);
}

/// The constraint's smallest and largest nonzero coefficient magnitudes, (1, 1) without any.
template <class C> std::pair<double, double> extremesOf(C const& constraint)
{
    double largest = 0.0;
    double smallest = std::numeric_limits<double>::infinity();
    forEachCoefficient(constraint, [&](double value) {
        double const magnitude = std::fabs(value);
        largest = std::max(largest, magnitude);
        // A zero never counts toward the minimum, so a row with coefficients 0 and 5 has extremes
        // (5, 5).
        if (magnitude > 0.0)
            smallest = std::min(smallest, magnitude);
    });
    // With no coefficients or only zeros the result is (1, 1), which gives scale 1 and leaves the
    // row untouched.
    return largest == 0.0 ? std::pair{1.0, 1.0} : std::pair{smallest, largest};
}

/// rowScale of the constraint's extreme nonzero coefficient magnitudes, or 1 without any.
template <class C> double scaleOf(C const& constraint)
{
    auto const [smallest, largest] = extremesOf(constraint);
    return rowScale(smallest, largest);
}

template <class C> double toleranceOf(C const& constraint)
{
    auto const [smallest, largest] = extremesOf(constraint);
    return rowTolerance(smallest, largest);
}

template <class C> void normalise(C& constraint)
{
    double const scale = scaleOf(constraint);
    // A scale of 1 would change nothing, so the pass over every coefficient is skipped.
    if (scale == 1.0)
        return;
    // Coefficients, right-hand side and tolerance are all divided by the same value, so the row's
    // feasible set and its tolerance in the user's units stay the same.
    forEachCoefficient(constraint, [&](double& value) { value /= scale; });
    constraint.rhs /= scale;
    constraint.tolerance /= scale;
}

/// The user's row: its tolerance on the scale of its coefficients as written.
template <class C> C withUserTolerance(C constraint)
{
    // Computed before any normalisation, so this is the tolerance on the user's scale, which later
    // normalise calls divide along with the row.
    constraint.tolerance = toleranceOf(constraint);
    return constraint;
}
}  // namespace

double rowScale(double smallest, double largest) noexcept
{
    // A product of roots instead of sqrt(smallest * largest), so no product is formed that could
    // overflow or underflow first; for example, 4 and 9 give 2 * 3 = 6.
    return std::sqrt(smallest) * std::sqrt(largest);
}

double rowTolerance(double smallest, double largest) noexcept
{
    // The rounded product lies within a few units in its last place of the exact one: it moves to
    // the largest double t with t * t * 10^12 <= smallest * largest, read exactly.
    auto const within = [&](double t) {
        ExactSum margin;
        margin.addProduct(smallest, largest);
        margin.addProduct(-t, t, toleranceInverseSquared);
        return margin.sign() >= 0;
    };
    // For example, smallest 1 and largest 1e12 give scale 1e6 and a start close to 1, which the
    // steps below settle at the largest double t with t * t * 1e12 <= 1e12.
    double t = tolerance::zero * rowScale(smallest, largest);
    // An infinite or NaN start is returned as it is, since nextafter steps cannot bring it into
    // range.
    if (!std::isfinite(t))
        return t;
    // Steps down at most toleranceSteps times, stopping as soon as t meets the bound.
    for (int step = 0; step < toleranceSteps && !within(t); ++step)
        t = std::nextafter(t, 0.0);
    // Then steps up while the next larger double still meets the bound, so the result is the
    // largest such double within the window.
    for (int step = 0; step < toleranceSteps; ++step)
    {
        double const next = std::nextafter(t, std::numeric_limits<double>::infinity());
        if (!within(next))
            break;
        t = next;
    }
    return t;
}

void normaliseRow(ConstraintDense& constraint) { normalise(constraint); }

void normaliseRow(ConstraintSparse& constraint) { normalise(constraint); }

double rowScaleOf(ConstraintDense const& constraint) { return scaleOf(constraint); }

double rowScaleOf(ConstraintSparse const& constraint) { return scaleOf(constraint); }

double rowToleranceOf(ConstraintDense const& constraint) { return toleranceOf(constraint); }

double rowToleranceOf(ConstraintSparse const& constraint) { return toleranceOf(constraint); }

bool isDenseConstraint(IConstraint const& constraint, std::size_t numGraphs) noexcept
{
    // For example, with 100 graphs, 4 entries give 100 < 128, so dense; 3 entries give 100 < 96,
    // which is false, so sparse. A constraint without graph terms is always sparse.
    return numGraphs < 32 * constraint.graphExprs.size();
}

LinearExpr<VariableId> convertMasterExpr(std::vector<ITerm<zerbin::VariableId>> const& terms)
{
    SummedTerms<VariableId> summed;
    for (auto const& term : terms)
        summed.add(term.coeff, VariableId{toUnderlying(term.item)});
    return summed.terms();
}

Constraint::SubproblemExpr convertSubproblemExpr(std::vector<ITerm<SubproblemId>> const& terms)
{
    SummedTerms<GraphModelId> summed;
    for (auto const& term : terms)
        summed.add(term.coeff, GraphModelId{toUnderlying(term.item)});
    Constraint::SubproblemExpr result;
    // Ids are unique after summing, so every try_emplace inserts.
    for (auto const& [coeff, id] : summed.terms())
        result.try_emplace(id, std::vector<double>{coeff});
    return result;
}

LinearGraphExpr convertGraphExpr(zerbin::LinearGraphExpr const& expr)
{
    SummedTerms<VertexId> vertices;
    for (auto const& term : expr.vertexTerms)
        vertices.add(term.coeff, VertexId{toUnderlying(term.item.id)});
    SummedTerms<EdgeId> edges;
    for (auto const& term : expr.edgeTerms)
        edges.add(term.coeff, EdgeId{toUnderlying(term.item.id)});
    return LinearGraphExpr{vertices.terms(), edges.terms()};
}

ConstraintDense makeDenseConstraint(IConstraint const& constraint, Constraint::Sense sense)
{
    std::size_t size = 0;
    for (auto const& [graphId, expr] : constraint.graphExprs)
        size = std::max<std::size_t>(size, std::size_t{toUnderlying(graphId)} + 1);
    std::vector<LinearGraphExpr> graphExprs(size);
    for (auto const& [graphId, expr] : constraint.graphExprs)
        graphExprs[toUnderlying(graphId)] = convertGraphExpr(expr);
    return withUserTolerance(ConstraintDense(ConstraintId{toUnderlying(constraint.id)},
                                             convertMasterExpr(constraint.masterExpr),
                                             convertSubproblemExpr(constraint.subproblemExpr), std::move(graphExprs),
                                             sense, constraint.rhs, constraint.lazy));
}

ConstraintSparse makeSparseConstraint(IConstraint const& constraint, Constraint::Sense sense)
{
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
    // If the user constraint repeats a graph id, emplace keeps the first entry.
    for (auto const& [graphId, expr] : constraint.graphExprs)
        graphExprs.emplace(GraphId{toUnderlying(graphId)}, convertGraphExpr(expr));
    return withUserTolerance(ConstraintSparse(ConstraintId{toUnderlying(constraint.id)},
                                              convertMasterExpr(constraint.masterExpr),
                                              convertSubproblemExpr(constraint.subproblemExpr), std::move(graphExprs),
                                              sense, constraint.rhs, constraint.lazy));
}
}  // namespace zerbin::model
