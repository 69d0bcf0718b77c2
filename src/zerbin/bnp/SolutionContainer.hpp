#pragma once

#include "bnp/Solution.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <shared_mutex>
#include <unordered_map>

namespace zerbin
{
/// The pool of distinct integer solutions of a solve. Insertion and the emptiness test lock, so
/// they may run from any thread; sorting and reading happen after the tree, on one thread.
/// Stored solutions never move while others are added. An insertion looks only at the stored
/// solutions that could equal the new one (the same paths, targets and variables, a cost within the
/// tolerance), so a solve's insertions take time linear in their number, not quadratic.
class SolutionContainer
{
public:
    SolutionContainer() = default;
    SolutionContainer(SolutionContainer const&) = delete;
    SolutionContainer& operator=(SolutionContainer const&) = delete;

    /// Stores s unless an equal solution (within tolerances) is present; returns the stored one.
    /// Once the model is known to be unbounded nothing is stored: s is returned as it came.
    Solution const& emplace(Solution&& s);
    /// The model is unbounded: every solution stored so far is dropped (its cost is no optimum, and
    /// none may be reported) and none is stored from now on.
    void markUnbounded();
    [[nodiscard]] bool isUnbounded() const;
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;
    /// No range check.
    [[nodiscard]] Solution const& operator[](std::size_t index) const { return solutions_[index]; }
    /// Sorts ascending by cost, then paths, then variables (exact comparison); a no-op when no
    /// solution was added since the last sort.
    void sort();

    [[nodiscard]] auto begin() const { return solutions_.begin(); }
    [[nodiscard]] auto end() const { return solutions_.end(); }

private:
    /// The position of a stored solution equal to s, or solutions_.size(); under the lock.
    [[nodiscard]] std::size_t find(Solution const& s, std::size_t key) const;
    /// Enters solutions_[position] in the index under its key; under the unique lock.
    void index(std::size_t position, std::size_t key);

    std::deque<Solution> solutions_;
    // The stored solutions by their shape (see SolutionContainer.cpp), each shape's by cost: equal
    // solutions share a shape, and their costs lie within the tolerance.
    std::unordered_map<std::size_t, std::multimap<double, std::size_t>> byShape_;
    // The last solution offered after the model was found unbounded, kept only so emplace can
    // answer with a reference.
    std::deque<Solution> refused_;
    bool unbounded_ = false;
    mutable std::shared_mutex mutex_;
    bool sorted_ = true;
};
}  // namespace zerbin
