/*
 * Stores a solver-side linear constraint: the base class holds master terms, per-graph-model
 * coefficient vectors, sense, right-hand side and lazy flag, while ConstraintDense keeps graph
 * terms in a vector indexed by graph id and ConstraintSparse in a hash map keyed by it. Both
 * answer lookups with a (pointer, found) pair. eraseGraphExpr, updateGraphId and resizeGraphExpr
 * rewrite the graph terms when graph ids are removed, renumbered or cut off. A pointer handed out
 * is usable only until its container is modified, for example by resizeGraphExpr or an insertion
 * into the sparse map.
 */
#include "model/Constraint.hpp"
#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"

#include <stdexcept>

namespace zerbin::model
{
Constraint::Constraint(ConstraintId id, LinearExpr<VariableId>&& masterExpr, SubproblemExpr&& subproblemExpr,
                       Sense sense, double rhs, bool lazy)
    : masterExpr(std::move(masterExpr)), subproblemExpr(std::move(subproblemExpr)), rhs(rhs), id(id), sense(sense),
      lazy(lazy)
{
}

Constraint::~Constraint() = default;

// The base class stores no graph terms, so there is nothing to cut off.
void Constraint::resizeGraphExpr(std::size_t /*n*/) {}

bool Constraint::isEmpty() const
{
    // Checks only the shared parts; the derived overrides also require that no graph terms are
    // stored.
    return masterExpr.empty() && subproblemExpr.empty();
}

Constraint::Sense Constraint::convert(IConstraint::Sense sense)
{
    // The underlying value is carried over unchanged, so 0, 1 and 2 become GreaterEqual, LessEqual
    // and Equal; an underlying 3, for example, throws.
    auto const value = static_cast<std::uint32_t>(sense);
    if (value > 2u)
        throw std::logic_error("Non-existing Sense");
    return static_cast<Sense>(value);
}

std::pair<std::vector<double>*, bool> Constraint::getSubproblemExpr(GraphModelId graphModelId)
{
    // A graph model without coefficients gives (null, false); otherwise the pointer lets callers
    // edit the coefficient vector in place.
    auto it = subproblemExpr.find(graphModelId);
    if (it == subproblemExpr.end())
        return {nullptr, false};
    return {&it->second, true};
}

std::pair<std::vector<double> const*, bool> Constraint::getSubproblemExpr(GraphModelId graphModelId) const
{
    auto it = subproblemExpr.find(graphModelId);
    if (it == subproblemExpr.end())
        return {nullptr, false};
    return {&it->second, true};
}

// Dense form.

ConstraintDense::ConstraintDense(ConstraintId id, LinearExpr<VariableId>&& masterExpr,
                                 SubproblemExpr&& subproblemExpr, std::vector<LinearGraphExpr>&& graphExprs,
                                 Sense sense, double rhs, bool lazy)
    : Constraint(id, std::move(masterExpr), std::move(subproblemExpr), sense, rhs, lazy),
      graphExprs(std::move(graphExprs))
{
}

std::pair<LinearGraphExpr*, bool> ConstraintDense::getGraphExpr(GraphId graphId)
{
    auto const g = static_cast<std::size_t>(graphId);
    // An id at or beyond the length counts as not found; an id below it is always found, even when
    // its entry holds no terms.
    if (g >= graphExprs.size())
        return {nullptr, false};
    return {&graphExprs[g], true};
}

std::pair<LinearGraphExpr const*, bool> ConstraintDense::getGraphExpr(GraphId graphId) const
{
    auto const g = static_cast<std::size_t>(graphId);
    if (g >= graphExprs.size())
        return {nullptr, false};
    return {&graphExprs[g], true};
}

void ConstraintDense::eraseGraphExpr(GraphId graphId)
{
    auto const g = static_cast<std::size_t>(graphId);
    // An id beyond the length is ignored; the entry itself stays, so later ids keep their index.
    if (g < graphExprs.size())
        graphExprs[g] = LinearGraphExpr{};  // releases the storage, unlike clear()
}

void ConstraintDense::updateGraphId(GraphId from, GraphId to)
{
    // Without this return, the copy made into `to` would be emptied by the next step, which clears
    // `from`.
    if (from == to)
        return;
    auto const f = static_cast<std::size_t>(from);
    auto const t = static_cast<std::size_t>(to);
    // at() throws std::out_of_range if either id is beyond the vector, and it does so before
    // anything changes; the copy replaces `to` instead of merging into it.
    graphExprs.at(t) = graphExprs.at(f);
    graphExprs[f] = LinearGraphExpr{};
}

void ConstraintDense::resizeGraphExpr(std::size_t n)
{
    // Growing adds empty entries; shrinking drops the terms of graphs n and above.
    graphExprs.resize(n);
}

bool ConstraintDense::isEmpty() const
{
    return Constraint::isEmpty() && graphExprs.empty();
}

// Sparse form.

ConstraintSparse::ConstraintSparse(ConstraintId id, LinearExpr<VariableId>&& masterExpr,
                                   SubproblemExpr&& subproblemExpr,
                                   std::unordered_map<GraphId, LinearGraphExpr>&& graphExprs, Sense sense, double rhs,
                                   bool lazy)
    : Constraint(id, std::move(masterExpr), std::move(subproblemExpr), sense, rhs, lazy),
      graphExprs(std::move(graphExprs))
{
}

std::pair<LinearGraphExpr*, bool> ConstraintSparse::getGraphExpr(GraphId graphId)
{
    auto it = graphExprs.find(graphId);
    if (it == graphExprs.end())
        return {nullptr, false};
    return {&it->second, true};
}

std::pair<LinearGraphExpr const*, bool> ConstraintSparse::getGraphExpr(GraphId graphId) const
{
    auto it = graphExprs.find(graphId);
    if (it == graphExprs.end())
        return {nullptr, false};
    return {&it->second, true};
}

void ConstraintSparse::eraseGraphExpr(GraphId graphId)
{
    // Erasing an id that has no entry does nothing.
    graphExprs.erase(graphId);
}

void ConstraintSparse::updateGraphId(GraphId from, GraphId to)
{
    // Skips moving the entry out and back under the same key.
    if (from == to)
        return;
    auto it = graphExprs.find(from);
    // A `from` without terms leaves `to` unchanged, even if `to` holds terms.
    if (it == graphExprs.end())
        return;
    // Move the terms out before touching `to`: inserting may rehash and invalidate `it`.
    LinearGraphExpr moved = std::move(it->second);
    graphExprs.erase(it);
    graphExprs[to] = std::move(moved);
}

void ConstraintSparse::resizeGraphExpr(std::size_t n)
{
    // For example, with entries for graphs 1, 4 and 7, n = 5 keeps 1 and 4.
    std::erase_if(graphExprs, [n](auto const& entry) { return static_cast<std::size_t>(entry.first) >= n; });
}

bool ConstraintSparse::isEmpty() const
{
    return Constraint::isEmpty() && graphExprs.empty();
}
}  // namespace zerbin::model
