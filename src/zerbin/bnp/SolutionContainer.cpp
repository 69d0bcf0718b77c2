#include "bnp/SolutionContainer.hpp"

#include "model/Tolerances.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zerbin
{
namespace
{
void mix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// What two solutions that compare equal have in common exactly: the number of paths and of
/// variables, each path's graph model, target and edges, each variable's id. Values and costs,
/// compared within a tolerance, are left out.
std::size_t shapeOf(Solution const& s)
{
    std::size_t seed = s.paths.size();
    mix(seed, s.variables.size());
    for (auto const& path : s.paths)
    {
        mix(seed, std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(path.graphModelId)));
        mix(seed, std::hash<std::uint64_t>{}(path.targetIndex));
        mix(seed, path.edges.size());
        for (auto const edge : path.edges)
            mix(seed, std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(edge)));
    }
    for (auto const& variable : s.variables)
        mix(seed, std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(variable.variableId)));
    return seed;
}
}  // namespace

std::size_t SolutionContainer::find(Solution const& s, std::size_t key) const
{
    std::size_t found = solutions_.size();
    auto const shape = byShape_.find(key);
    if (shape == byShape_.end())
        return found;
    // Costs within the tolerance of s's (a window twice as wide, so that rounding cannot shut out
    // one; the comparison decides); the first stored of those equal to s answers, as a scan in the
    // order of insertion would.
    auto const& byCost = shape->second;
    double const window = 2.0 * tolerance::zero;
    for (auto it = byCost.lower_bound(s.cost - window); it != byCost.end() && it->first <= s.cost + window; ++it)
        if (it->second < found && (s <=> solutions_[it->second]) == 0)
            found = it->second;
    return found;
}

void SolutionContainer::index(std::size_t position, std::size_t key)
{
    byShape_[key].emplace(solutions_[position].cost, position);
}

Solution const& SolutionContainer::emplace(Solution&& s)
{
    std::size_t const key = shapeOf(s);
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        if (std::size_t const at = find(s, key); at < solutions_.size())
            return solutions_[at];
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (unbounded_)
    {
        refused_.clear();
        refused_.push_back(std::move(s));
        return refused_.back();
    }
    // Solutions another thread added between the two locks are searched too, so two threads
    // cannot both store the same solution.
    if (std::size_t const at = find(s, key); at < solutions_.size())
        return solutions_[at];
    solutions_.push_back(std::move(s));
    index(solutions_.size() - 1, key);
    sorted_ = false;
    return solutions_.back();
}

void SolutionContainer::markUnbounded()
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    unbounded_ = true;
    solutions_.clear();
    byShape_.clear();
    sorted_ = true;
}

bool SolutionContainer::isUnbounded() const
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return unbounded_;
}

std::size_t SolutionContainer::size() const
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return solutions_.size();
}

bool SolutionContainer::empty() const
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return solutions_.empty();
}

void SolutionContainer::sort()
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (sorted_)
        return;
    std::sort(solutions_.begin(), solutions_.end(),
              [](Solution const& a, Solution const& b) { return Solution::compareExact(a, b) < 0; });
    sorted_ = true;
    // The index names positions, which sorting changed.
    byShape_.clear();
    for (std::size_t i = 0; i < solutions_.size(); ++i)
        index(i, shapeOf(solutions_[i]));
}
}  // namespace zerbin
