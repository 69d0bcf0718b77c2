/*
 * Orders solutions in two ways. operator<=> is a weak ordering in which costs and values closer
 * than tolerance::zero count as equal, while compareExact is a strong ordering on the exact
 * doubles. Both compare cost first, then the paths element by element, then the variables. Within
 * those lists, a list that is a prefix of the other comes first. Paths compare by value, cost,
 * graph model id, target index and then edges; variables compare by value and then id.
 */
#include "bnp/Solution.hpp"

#include "model/Tolerances.hpp"

#include <cmath>
#include <utility>

namespace zerbin
{
namespace
{
constexpr double equalWithin = tolerance::zero;

/// less or greater when a and b differ by more than the tolerance, else equivalent.
std::weak_ordering tolerant(double a, double b)
{
    // Only a difference strictly above the tolerance gives an order, and then by sign. A
    // difference of exactly equalWithin is equivalent.
    if (std::fabs(a - b) > equalWithin)
        return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// Testing < in both directions lets the elements' own tolerant <=> decide. The first element that
// differs settles the result; otherwise the shorter list is less, so [p] before [p, q].
template <class T> std::weak_ordering lexicographic(std::vector<T> const& a, std::vector<T> const& b)
{
    std::size_t const n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        if (a[i] < b[i])
            return std::weak_ordering::less;
        if (b[i] < a[i])
            return std::weak_ordering::greater;
    }
    if (a.size() < b.size())
        return std::weak_ordering::less;
    if (a.size() > b.size())
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// std::strong_order is a total order on doubles, so -0.0 comes before +0.0 here, whereas tolerant
// treats the two as equivalent.
std::strong_ordering exact(double a, double b) { return std::strong_order(a, b); }

std::strong_ordering exact(Solution::Path const& a, Solution::Path const& b)
{
    if (auto c = exact(a.value, b.value); c != 0)
        return c;
    if (auto c = exact(a.cost, b.cost); c != 0)
        return c;
    if (auto c = a.graphModelId <=> b.graphModelId; c != 0)
        return c;
    if (auto c = a.targetIndex <=> b.targetIndex; c != 0)
        return c;
    return a.edges <=> b.edges;
}

std::strong_ordering exact(Solution::Variable const& a, Solution::Variable const& b)
{
    if (auto c = exact(a.value, b.value); c != 0)
        return c;
    return a.variableId <=> b.variableId;
}

// Mirrors lexicographic, but each element goes through the exact overloads, not the tolerant <=>.
template <class T> std::strong_ordering exactLists(std::vector<T> const& a, std::vector<T> const& b)
{
    std::size_t const n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = exact(a[i], b[i]); c != 0)
            return c;
    return a.size() <=> b.size();
}
}  // namespace

// Value and cost match within the tolerance; the ids and the edge list must match exactly.
std::weak_ordering Solution::Path::operator<=>(Path const& other) const
{
    if (auto c = tolerant(value, other.value); c != 0)
        return c;
    if (auto c = tolerant(cost, other.cost); c != 0)
        return c;
    if (auto c = graphModelId <=> other.graphModelId; c != 0)
        return c;
    if (auto c = targetIndex <=> other.targetIndex; c != 0)
        return c;
    return edges <=> other.edges;
}

std::weak_ordering Solution::Variable::operator<=>(Variable const& other) const
{
    if (auto c = tolerant(value, other.value); c != 0)
        return c;
    return variableId <=> other.variableId;
}

Solution::Solution(double cost_, std::vector<Path>&& paths_, std::vector<Variable>&& variables_)
    : cost(cost_), paths(std::move(paths_)), variables(std::move(variables_))
{
}

std::weak_ordering Solution::operator<=>(Solution const& other) const
{
    if (auto c = tolerant(cost, other.cost); c != 0)
        return c;
    if (auto c = lexicographic(paths, other.paths); c != 0)
        return c;
    return lexicographic(variables, other.variables);
}

// Tells apart solutions that operator<=> calls equivalent, for example two whose costs differ by
// less than tolerance::zero.
std::strong_ordering Solution::compareExact(Solution const& a, Solution const& b)
{
    if (auto c = exact(a.cost, b.cost); c != 0)
        return c;
    if (auto c = exactLists(a.paths, b.paths); c != 0)
        return c;
    return exactLists(a.variables, b.variables);
}
}  // namespace zerbin
