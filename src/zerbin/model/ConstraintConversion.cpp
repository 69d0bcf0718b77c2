#include "model/ConstraintConversion.hpp"

#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace zerbin::model
{
namespace
{
// Appends (coeff, id) or adds coeff to the term already holding id; `position` remembers where
// each id stands.
template <class Id>
void addTerm(LinearExpr<Id>& terms, std::unordered_map<Id, std::size_t>& position, double coeff, Id id)
{
    auto [it, inserted] = position.try_emplace(id, terms.size());
    if (inserted)
        terms.emplace_back(coeff, id);
    else
        terms[it->second].first += coeff;
}

void forEachTerm(LinearGraphExpr& expr, auto&& visit)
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
    if constexpr (std::is_same_v<C, ConstraintDense>)
        for (auto& expr : constraint.graphExprs)
            forEachTerm(expr, visit);
    else
        for (auto& [id, expr] : constraint.graphExprs)
            forEachTerm(expr, visit);
}

/// rowScale of the constraint's extreme nonzero coefficient magnitudes, or 1 without any.
template <class C> double scaleOf(C& constraint)
{
    double largest = 0.0;
    double smallest = std::numeric_limits<double>::infinity();
    forEachCoefficient(constraint, [&](double& value) {
        double const magnitude = std::fabs(value);
        largest = std::max(largest, magnitude);
        if (magnitude > 0.0)
            smallest = std::min(smallest, magnitude);
    });
    return largest == 0.0 ? 1.0 : rowScale(smallest, largest);
}

template <class C> void normalise(C& constraint)
{
    double const scale = scaleOf(constraint);
    if (scale == 1.0)
        return;
    forEachCoefficient(constraint, [&](double& value) { value /= scale; });
    constraint.rhs /= scale;
    constraint.tolerance /= scale;
}

/// The user's row: its tolerance on the scale of its coefficients as written.
template <class C> C withUserTolerance(C constraint)
{
    constraint.tolerance = tolerance::zero * scaleOf(constraint);
    return constraint;
}
}  // namespace

double rowScale(double smallest, double largest) noexcept
{
    return std::sqrt(smallest) * std::sqrt(largest);
}

void normaliseRow(ConstraintDense& constraint) { normalise(constraint); }

void normaliseRow(ConstraintSparse& constraint) { normalise(constraint); }

bool isDenseConstraint(IConstraint const& constraint, std::size_t numGraphs) noexcept
{
    return numGraphs < 32 * constraint.graphExprs.size();
}

LinearExpr<VariableId> convertMasterExpr(std::vector<ITerm<zerbin::VariableId>> const& terms)
{
    LinearExpr<VariableId> result;
    result.reserve(terms.size());
    std::unordered_map<VariableId, std::size_t> position;
    for (auto const& term : terms)
        addTerm(result, position, term.coeff, VariableId{toUnderlying(term.item)});
    return result;
}

Constraint::SubproblemExpr convertSubproblemExpr(std::vector<ITerm<SubproblemId>> const& terms)
{
    Constraint::SubproblemExpr result;
    for (auto const& term : terms)
    {
        auto [it, inserted] = result.try_emplace(GraphModelId{toUnderlying(term.item)}, std::vector<double>{term.coeff});
        if (!inserted)
            it->second.front() += term.coeff;
    }
    return result;
}

LinearGraphExpr convertGraphExpr(zerbin::LinearGraphExpr const& expr)
{
    LinearGraphExpr result;
    result.vertexTerms.reserve(expr.vertexTerms.size());
    result.edgeTerms.reserve(expr.edgeTerms.size());
    std::unordered_map<VertexId, std::size_t> vertexPosition;
    for (auto const& term : expr.vertexTerms)
        addTerm(result.vertexTerms, vertexPosition, term.coeff, VertexId{toUnderlying(term.item.id)});
    std::unordered_map<EdgeId, std::size_t> edgePosition;
    for (auto const& term : expr.edgeTerms)
        addTerm(result.edgeTerms, edgePosition, term.coeff, EdgeId{toUnderlying(term.item.id)});
    return result;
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
    for (auto const& [graphId, expr] : constraint.graphExprs)
        graphExprs.emplace(GraphId{toUnderlying(graphId)}, convertGraphExpr(expr));
    return withUserTolerance(ConstraintSparse(ConstraintId{toUnderlying(constraint.id)},
                                              convertMasterExpr(constraint.masterExpr),
                                              convertSubproblemExpr(constraint.subproblemExpr), std::move(graphExprs),
                                              sense, constraint.rhs, constraint.lazy));
}
}  // namespace zerbin::model
